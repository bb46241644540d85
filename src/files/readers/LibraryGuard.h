// libjpeg and libpng end a fatal error with a longjmp out of their error
// callback. Every call into them runs inside RunGuarded: the jump lands here,
// and the frames it skips (the library's and the small call lambda's) hold
// nothing with a destructor, so no C++ cleanup is lost. The caller turns a
// false result into an exception.
#pragma once

#include <csetjmp>

namespace quillora {

template <typename Call> [[gnu::noinline]] bool RunGuarded(std::jmp_buf& jump, Call&& call) {
    if (setjmp(jump) != 0) {
        return false;
    }
    call();
    return true;
}

} // namespace quillora
