#pragma once

namespace zanli {

// What an error document means for the request, read from its fields before its words, so that
// each cause gets advice that fits it.
enum class ErrorCause {
  Other,         // nothing more specific is known; the words decide the message
  KeyProblem,    // no key, a refused key, or the key's project lacks the API
  Region,        // the service is not offered where the console connects from
  ZeroQuota,     // the key's quota for this model is 0: waiting does not help
  RateLimited,   // a quota with a limit above 0 is used up for now
  Busy,          // the model is overloaded (503)
  ServerError,   // the service failed internally (500)
  ModelMissing,  // the model is retired, or not offered to this key
  NotChatModel,  // the model exists but cannot answer chat completions
  TooLong,       // the prompt with its history is longer than the model takes
};

}  // namespace zanli
