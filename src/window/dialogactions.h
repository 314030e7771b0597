// SPDX-License-Identifier: MIT
#pragma once

namespace quillory {

// Answers of the modal questions, in the order their buttons stand.
enum class UnsavedChangesAction { Save, Discard, Cancel };
enum class ExternalFileChangeAction { Reload, SaveCurrent, Cancel };
enum class ExternalViewFileChangeAction { Reload, Cancel };

} // namespace quillory
