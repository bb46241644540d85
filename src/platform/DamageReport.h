// Damage a reader reads past: a file cut short, a clamped count, a run that
// overflows its row, a library's warning. The file still gives a picture, but
// the load must not pass for a whole one: the reader reports the damage, and
// whoever loads the file collects it.
#pragma once

#include <string>

namespace quillora {

// Reports damage to the collector of this thread's load, if any; the first
// report of a load is kept.
void ReportDamage(const std::string& reason);

// Collects the reports made on this thread while it lives (collectors nest:
// the innermost one takes them).
class TDamageCollector {
  public:
    TDamageCollector();
    ~TDamageCollector();
    TDamageCollector(const TDamageCollector&) = delete;
    TDamageCollector& operator=(const TDamageCollector&) = delete;

    // The first report, or "" for a file read whole.
    const std::string& Reason() const { return FReason; }

  private:
    friend void ReportDamage(const std::string& reason);
    TDamageCollector* FOuter;
    std::string FReason;
};

} // namespace quillora
