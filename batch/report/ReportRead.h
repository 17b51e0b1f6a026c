// Reading a review report back: the pages of an earlier run's report.json, which a later run
// keeps for the files it does not do again, and the shards' reports that a merge joins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/run/RunListener.h"

namespace marvane {

/// One page of a report as report.json holds it.
struct ReportEntry {
    PageRecord page;        ///< its facts (no thumbnail pixels); names as the run listed them
    std::string thumbnail;  ///< its picture below the report's folder; empty when none
    std::string preview;    ///< its larger picture below the report's folder; empty when none
    /// Why a person should look at it, as the report says ("check"), and the weight of that
    /// doubt, which ranks the pages to check.
    std::vector<std::string> check;
    int weight = 0;
    /// Its object as read back (fields this version does not know kept); empty for a page a
    /// run told, whose object is made from page when the report is written (PageObject).
    std::string json;
};

/// The page's object in report.json, as ReportJson writes it.
std::string PageObject(const PageRecord& page);

/// A 64-bit digest of the text in hexadecimal (16 digits), the same on every system and in
/// every version.
std::string TextDigest(std::string_view text);

/// TextDigest of the input's name: the first part of its pages' pictures' names.
std::string PictureDigest(const std::string& input);

/// The name of the picture of page `page` of input below the report's folder: one name for the
/// page from run to run and in every shard's report, whatever its place in the list, so that a
/// later run and a merge find it from the page alone. "thumbs/" + PictureDigest + "-" + the page
/// (from 0) + extension (".jpg"; an earlier version's pictures were ".png").
std::string ThumbnailName(const std::string& input, int32_t page, const char* extension = ".jpg");
/// The same for its preview: "previews/" + PictureDigest + "-" + the page + ".jpg".
std::string PreviewName(const std::string& input, int32_t page);

/// Reads report.json's text into its pages, in their order. False, with error saying what and
/// where, when it is not a report of ours: bad JSON, a field of the wrong type, a rectangle
/// outside its page. Each entry's thumbnail is ThumbnailName's; a page with reasons to check it
/// has PreviewName's preview (the run made one for those). problems, when given, receives the
/// run's problems the report lists (none for a report of an earlier version, which had no list).
bool ReadReportJson(std::string_view text, std::vector<ReportEntry>& entries, std::string& error,
                    std::vector<RunProblem>* problems = nullptr);

/// A name as report.json writes it (Utf8Text) back to the bytes the run listed.
std::string NameFromReport(std::string_view text);

/// The whole of a regular file (or one a link names), up to limit bytes; false with error (in
/// plain words) when it is something else, cannot be read or is larger.
bool ReadWholeFile(const std::string& path, size_t limit, std::string& text, std::string& error);

}  // namespace marvane
