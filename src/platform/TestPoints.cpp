#include "platform/TestPoints.h"

namespace quillora {

__attribute__((weak)) bool TestChoice(const char* /*name*/) {
    return false;
}

__attribute__((weak)) void TestPoint(const char* /*name*/, const std::string& /*subject*/) {}

} // namespace quillora
