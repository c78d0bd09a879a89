#pragma once
// What a control shows of a value read from the device, one rule for every panel: a value that could
// not be read is no value, and a control given none shows none (a choice no radio button, a slider no
// thumb, a box or label no text, a list no item); a choice whose value no radio button stands for
// shows none either. Each function skips a control the panel lacks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "framework/BaseHandler.h"

// The radio button `radios[chosen]` selected in its group; without a choice, or with one beyond the
// list, no radio button of the group.
void ShowChoice(const CBaseHandler& handler, std::span<const char16_t* const> radios, std::optional<std::size_t> chosen,
                BOOL redraw);
// A value that is itself the place of its radio button (0 the first); none for no value or a
// negative one.
inline std::optional<std::size_t> ChoiceIndex(const std::optional<std::int32_t>& value) {
  if (!value || *value < 0) return std::nullopt;
  return static_cast<std::size_t>(*value);
}
// The place of a value among the values a choice's buttons stand for, in their order; none for no
// value or one no button stands for.
template <typename T>
std::optional<std::size_t> ChoiceOf(std::span<const T> values, const std::optional<T>& value) {
  for (std::size_t i = 0; value && i < values.size(); ++i)
    if (values[i] == *value) return i;
  return std::nullopt;
}
// The slider at the position, or with no value.
void ShowPosition(const CBaseHandler& handler, const std::u16string& slider, std::optional<float> position,
                  BOOL redraw);
// A text box's or label's text, empty without one.
void ShowText(const CBaseHandler& handler, const std::u16string& control, const std::optional<std::u16string>& text,
              BOOL redraw);
// The list's item, none without one (or for an index beyond the list).
void ShowItem(const CBaseHandler& handler, const std::u16string& list, std::optional<int> index, BOOL redraw);
