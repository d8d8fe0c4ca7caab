// The fault plan, read once from the environment.
#include "win32/fault_plan.h"

#include <cstdlib>
#include <map>
#include <string>

#include "device/mutex.h"

namespace win32 {

namespace {

struct Plan {
  std::map<std::string, int> fail_at;  // call -> the call number that fails
  device::Mutex count_lock;
  std::map<std::string, int> calls GUARDED_BY(count_lock);
};

Plan& ThePlan() {
  static auto* plan = [] {
    auto* p = new Plan();  // never destroyed: threads may ask at exit
    const char* text = std::getenv(kFaultsEnv);
    std::string plan_text = text ? text : "";
    size_t start = 0;
    while (start < plan_text.size()) {
      size_t end = plan_text.find(',', start);
      if (end == std::string::npos) end = plan_text.size();
      const std::string item = plan_text.substr(start, end - start);
      const size_t colon = item.find(':');
      if (colon != std::string::npos) {
        p->fail_at[item.substr(0, colon)] = std::atoi(item.c_str() + colon + 1);
      }
      start = end + 1;
    }
    return p;
  }();
  return *plan;
}

}  // namespace

bool ShouldFail(const char* call) {
  Plan& plan = ThePlan();
  device::MutexLock lock(&plan.count_lock);
  auto it = plan.fail_at.find(call);
  if (it == plan.fail_at.end()) return false;
  return ++plan.calls[call] == it->second;
}

}  // namespace win32
