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

/// Keeps the run's error reports (libtiff's and the run's own accounts): each as "MODULE: TEXT"
/// and a line break in all, and the texts alone in texts.
class ErrorCollector : public RunListener {
public:
    void Report(const TiffReport& report) override {
        if (!report.error) return;
        all += report.module + ": " + report.text + "\n";
        texts.push_back(report.text);
    }
    std::string all;
    std::vector<std::string> texts;
};

using testfiles::ReportLine;

}  // namespace marvane::testing
