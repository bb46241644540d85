/*
 * Keeps a per-thread chain of collectors: each one makes itself current on construction and
 * restores the outer one on destruction. ReportDamage fills only the innermost one, and only once.
 */
#include "platform/DamageReport.h"

namespace quillora {

namespace {

thread_local TDamageCollector* Current = nullptr;

} // namespace

void ReportDamage(const std::string& reason) {
    if (Current != nullptr && Current->FReason.empty()) {
        Current->FReason = reason.empty() ? "damaged data" : reason;
    }
}

TDamageCollector::TDamageCollector() : FOuter(Current) {
    Current = this;
}

TDamageCollector::~TDamageCollector() {
    Current = FOuter;
}

} // namespace quillora
