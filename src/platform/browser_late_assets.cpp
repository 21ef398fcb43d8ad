#include "platform/late_assets.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace kb {

#ifdef __EMSCRIPTEN__
namespace {

class BrowserLateAssets final : public LateAssets {
  public:
    State state(const std::string& path) override {
        const int s = EM_ASM_INT(
            {
                if (!Module["kellabyFileState"]) return 0;
                return Module["kellabyFileState"](UTF8ToString($0));
            },
            path.c_str());
        return s == 1 ? State::coming : s == 2 ? State::missing : State::here;
    }

    void want(const std::vector<std::string>& paths) override {
        // Handed over one at a time from the last, each going to the front: the first ends
        // first in the queue.
        for (auto it = paths.rbegin(); it != paths.rend(); ++it)
            EM_ASM(
                {
                    if (Module["kellabyWantFiles"]) Module["kellabyWantFiles"]([UTF8ToString($0)]);
                },
                it->c_str());
    }
};

}  // namespace

std::shared_ptr<LateAssets> createBrowserLateAssets() {
    return std::make_shared<BrowserLateAssets>();
}
#else
std::shared_ptr<LateAssets> createBrowserLateAssets() {
    return nullptr;
}
#endif

}  // namespace kb
