// The test programs' definitions of the program's test points (they replace
// the inert ones of shipped programs). From outside, QUILLORA_TEST_POINTS
// lists words: a choice's name ("named-temporary", "copy-instead-of-link")
// takes that choice, "stop-POINT" stops the process (SIGSTOP) at every
// arrival at the point, so that a test can kill it or change a file there.
// Inside a test program, a scoped handler sees every point instead.
#pragma once

#include <functional>
#include <string>

namespace quillora::test {

using TTestPointHandler = std::function<void(const std::string& point, const std::string& subject)>;

class TScopedTestPoints {
  public:
    explicit TScopedTestPoints(TTestPointHandler handler);
    ~TScopedTestPoints();
    TScopedTestPoints(const TScopedTestPoints&) = delete;
    TScopedTestPoints& operator=(const TScopedTestPoints&) = delete;
};

} // namespace quillora::test
