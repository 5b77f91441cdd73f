// SPDX-License-Identifier: Apache-2.0
// varnoka-cli's default output names (docs/format.md, "Names", rule 5).
#pragma once

#include <string>

namespace varnoka::cli {

// FILE with its extension replaced by "ncr"; a name without one (".bashrc",
// "Makefile") gets ".ncr" added.
std::string ContainerNameFor(const std::string& path);

// The container's path without ".ncr", in any case ("A.NCR" gives "A").
std::string DefaultBase(const std::string& container);

// Whether -o names a folder to write into rather than an output: it ends
// with '/', or it is an existing folder (symbolic links followed).
bool NamesAFolder(const std::string& output);

// `name`'s last component put into `folder`.
std::string IntoFolder(const std::string& folder, const std::string& name);

}  // namespace varnoka::cli
