#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zanli {

// One server-sent event: its "event:" type (empty when none) and its "data:" lines joined by LF.
struct ServerEvent {
  std::string type;
  std::string data;
  bool operator==(const ServerEvent&) const = default;
};

// Reads a text/event-stream answer as it arrives, in pieces of any size. Lines end at LF (one
// CR before it is dropped); comment lines (":") are skipped; an event is complete at a blank line
// or at the end of the stream. Text is decoded only from whole lines, so a character split
// between two pieces comes out whole. Lines that are no event field (an HTTP error body, a JSON
// error sent after the events) are kept apart, in order, for reading as one document at the end.
class EventStreamDecoder {
 public:
  // The events completed by these bytes, oldest first.
  std::vector<ServerEvent> feed(std::string_view bytes);
  // The end of the stream: the unfinished last line and a pending event.
  std::vector<ServerEvent> finish();
  // Everything that was not part of the event stream, each line followed by LF.
  const std::string& other_text() const { return other_; }

 private:
  void take_line(std::string_view line, std::vector<ServerEvent>& events);
  void dispatch(std::vector<ServerEvent>& events);

  std::string partial_;  // bytes of a line whose LF has not come yet
  std::string type_;
  std::string data_;
  bool has_data_ = false;
  std::string other_;
};

}  // namespace zanli
