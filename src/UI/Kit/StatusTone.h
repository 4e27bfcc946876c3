#pragma once

// The one status tone of pills, tiles, chips and icons; main thread.

enum class StatusPillTone { success, warning, danger, neutral };
