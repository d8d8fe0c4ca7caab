// The sample application: reads its settings from the data folder that
// the install package puts beside it.
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  const std::string folder =
      argc > 1 ? argv[1] : std::string("/Program Files/Sample App/data");
  std::ifstream settings(folder + "/settings.ini");
  std::string line;
  while (std::getline(settings, line)) std::cout << line << '\n';
  return settings.eof() ? 0 : 1;
}
