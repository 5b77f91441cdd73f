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

}  // namespace varnoka::cli
