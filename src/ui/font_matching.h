// SPDX-License-Identifier: Apache-2.0
// The dialogs name their fonts as "Arial", "Times Roman" and "Times New
// Roman". A Linux desktop has faces with the same metrics under other names;
// these substitutions make the layout, measured in those fonts, come out the
// same size.
#pragma once

namespace varnoka::ui {

void InstallFontSubstitutions();

}  // namespace varnoka::ui
