#pragma once

#include <string>

namespace kb {

// A shared object opened at run time rather than linked: its symbols, and those of everything
// it depends on, stay in a scope of their own instead of joining the ones the rest of the game
// resolves against. It is never closed: threads, exit handlers and objects made by it may still
// point into it until the process ends.
//
//     SharedLibrary lib("libfoo.so.1");
//     lib.bind(open, "foo_open");
//     if (!lib.complete()) log(lib.error());
class SharedLibrary {
  public:
    explicit SharedLibrary(const std::string& file);

    // Finds `name` and stores it in `fn`; a missing function leaves `fn` null and, if it is the
    // first thing missing, becomes the error.
    template <typename Fn>
    void bind(Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(find(name));
    }

    // True when the library opened and every function bound so far was found.
    bool complete() const { return error_.empty(); }
    // What failed first: "<file> cannot be loaded: <reason>" or "<file> lacks <name>".
    const std::string& error() const { return error_; }

  private:
    void* find(const char* name);

    std::string file_;
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace kb
