// Listeners the run's tests share: what a run told, kept to be looked at afterwards.
#pragma once

#include <string>
#include <vector>

#include "batch/run/RunListener.h"
#include "tiffio/tests/TiffTestFiles.h"

namespace marvane::testing {

/// Keeps every page whose crop a run decided, in the order told.
class PageCollector : public RunListener {
public:
    void PageDone(const PageRecord& page) override { pages.push_back(page); }
    std::vector<PageRecord> pages;
};

using testfiles::ReportLine;

}  // namespace marvane::testing
