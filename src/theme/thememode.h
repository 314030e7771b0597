// SPDX-License-Identifier: MIT
#pragma once

namespace quillory {

enum class ThemeMode { Light, Dark };

} // namespace quillory
