/*
 * Splits incoming bytes into lines, carrying an unfinished line in partial_ from one feed to the
 * next, and builds server-sent events from them. take_line collects the type and data of the
 * current event, and dispatch emits it at a blank line or at finish. Lines that are no event field
 * collect in other_.
 */
#include "provider/event_stream.h"

#include "text/utf8.h"

namespace zanli {

std::vector<ServerEvent> EventStreamDecoder::feed(std::string_view bytes) {
  std::vector<ServerEvent> events;
  for (;;) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) break;
    // With nothing carried over, the line is taken straight from the input without copying.
    if (partial_.empty()) {
      take_line(bytes.substr(0, end), events);
    } else {
      partial_.append(bytes.substr(0, end));
      // The move is followed by clear so partial_ is known to be empty for the next line.
      const std::string line = std::move(partial_);
      partial_.clear();
      take_line(line, events);
    }
    bytes.remove_prefix(end + 1);
  }
  partial_.append(bytes);
  return events;
}

std::vector<ServerEvent> EventStreamDecoder::finish() {
  std::vector<ServerEvent> events;
  if (!partial_.empty()) {
    const std::string line = std::move(partial_);
    partial_.clear();
    take_line(line, events);
  }
  // The last event is emitted even when no blank line ends the stream.
  dispatch(events);
  return events;
}

void EventStreamDecoder::take_line(std::string_view raw, std::vector<ServerEvent>& events) {
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  if (raw.empty()) {
    dispatch(events);
    return;
  }
  const std::string line = to_utf8_lossy(raw);
  if (line.front() == ':') return;  // a comment: the server keeping the connection alive
  const std::size_t colon = line.find(':');
  // Without a colon the whole line is the field name and the value is empty, so a bare "data" adds
  // an empty data line.
  const std::string_view field = std::string_view(line).substr(0, colon);
  std::string_view value;
  if (colon != std::string::npos) {
    value = std::string_view(line).substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
  }
  if (field == "data") {
    // Example: "data: a" then "data: b" gives "a\nb".
    if (has_data_) data_ += '\n';
    data_.append(value);
    has_data_ = true;
  } else if (field == "event") {
    type_ = value;
  } else if (field != "id" && field != "retry") {
    other_ += line;
    other_ += '\n';
  }
}

void EventStreamDecoder::dispatch(std::vector<ServerEvent>& events) {
  // An event without any data line is dropped; its type is cleared all the same.
  if (has_data_) events.push_back({std::move(type_), std::move(data_)});
  type_.clear();
  data_.clear();
  has_data_ = false;
}

}  // namespace zanli
