// The application the consumer project ships to its devices.
#include <cstdio>

int main() {
  std::puts("consumer app");
  return 0;
}
