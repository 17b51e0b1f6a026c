// How the dialog turns its field texts into what a run and the settings get. Plain functions,
// so they can be checked without a window.
#pragma once

#include <QString>

namespace marvane {

/// The input and output fields are taken at most this long when a run starts.
inline constexpr int kMaxFieldLength = 399;
/// A log path longer than this is cut.
inline constexpr int kMaxLogPathLength = 299;

/// Removes trailing spaces only; tabs and leading blanks stay.
QString TrimTrailingSpaces(QString text);
/// Removes trailing blanks and control characters (codes 1 to 32).
QString TrimTrailingControls(QString text);
/// Adds the platform's folder separator unless the text already ends in one.
QString WithTrailingSeparator(QString folder);
/// The input specification for a folder chosen in the folder chooser: every .tif file in it.
QString InputSpecForFolder(const QString& folder);
/// The input specification a run takes from the text typed: a folder alone (one that exists,
/// or any text ending in a separator) means every .tif file in it; anything else is taken as
/// a folder followed by a pattern.
QString InputSpecForTyped(const QString& typed);
/// The input field's hint.
QString InputSpecHint();

}  // namespace marvane
