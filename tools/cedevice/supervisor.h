// The runner's side that touches the host: the socket the programs'
// links reach, each program's process handle (a pidfd) and its status from
// wait() or /proc, the terminal and the journal file. It feeds a session
// and carries out what the session decides.
#ifndef SELFEXTRACT_TOOLS_CEDEVICE_SUPERVISOR_H_
#define SELFEXTRACT_TOOLS_CEDEVICE_SUPERVISOR_H_

#include <cstdint>
#include <map>
#include <string>

#include "cedevice/journal.h"
#include "cedevice/power_switch.h"
#include "cedevice/screen.h"
#include "cedevice/session.h"

namespace cedevice {

class Supervisor : public SessionHost {
 public:
  // `power` tells of a cut; `journal` may be closed.
  Supervisor(const PowerSwitch* power, Journal* journal);
  ~Supervisor() override;

  // Listens at `socket_path` for the programs' links.
  bool Listen(const std::string& socket_path, std::string* error);
  // Until every program has ended, or `timeout_seconds` of real time
  // have passed (0: no limit).
  void Run(Session* session, double timeout_seconds);
  bool screen_enabled() const { return screen_.enabled(); }

  int64_t Now() override;
  bool Track(int pid, std::optional<ProcessEnd>* end) override;
  void Kill(int pid) override;
  void Send(int pid, const device::protocol::RunnerEvent& event) override;
  bool Journaling() const override { return journal_->IsOpen(); }
  void Record(int64_t device_ms, const std::string& event,
              const JsonFields& fields) override;
  void Draw(const std::vector<const ShownWindow*>& open) override;
  void Notice(const std::string& line) override;
  bool PowerWasCut() const override { return power_->cut(); }

 private:
  struct Link {
    int fd;
    int pid = 0;  // the program at its other end, once it says hello
    std::string buffer;
  };

  void Accept();
  void Read(Link& link);
  void Drain();
  void Reap();
  void ProcessGone(int pid);
  bool HasLink(int pid) const;

  const PowerSwitch* power_;
  Journal* journal_;
  Session* session_ = nullptr;
  Screen screen_;
  Keyboard keyboard_;
  int listen_fd_ = -1;
  std::map<int, Link> links_;  // by socket
  std::map<int, int> pidfds_;  // of the programs still running, by pid
  std::map<int, int> reaped_;  // statuses of programs reaped before known
};

}  // namespace cedevice

#endif  // SELFEXTRACT_TOOLS_CEDEVICE_SUPERVISOR_H_
