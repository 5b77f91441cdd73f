// SPDX-License-Identifier: Apache-2.0
// The program's icon, in the sizes shipped with it.
#pragma once

#include <QIcon>

namespace varnoka::ui {

QIcon VarnokaIcon();

}  // namespace varnoka::ui
