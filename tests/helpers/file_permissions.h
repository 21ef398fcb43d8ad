#pragma once

// Tests that need a file or directory the game may not read or write use chmod. The super-user
// ignores file modes, so while one of these guards lives the calling thread gives up the
// capabilities that override them, and gets them back when it ends.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

namespace kb::test {

class FileModesApply {
  public:
    FileModesApply() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        const unsigned overrides =
            (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        reduced[0].effective &= ~overrides;
        changed_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~FileModesApply() {
        if (changed_) ::syscall(SYS_capset, &header_, saved_);
    }
    FileModesApply(const FileModesApply&) = delete;
    FileModesApply& operator=(const FileModesApply&) = delete;

  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
};

// The same for a child process: a shell prefix that starts the command without the override
// capabilities (empty when they are not held).
inline std::string withoutFileModeOverride() {
    return ::geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search,-fowner " : "";
}

}  // namespace kb::test
