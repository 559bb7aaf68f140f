#pragma once

#include "settings/ai_settings.h"

namespace zanli {

// Who settles a record, and so how far the repair goes.
enum class SettleRule {
  // The app's start-up: a provider that is neither name (any letter case) becomes "gemini";
  // then, by the provider as stored, a Gemini record keeps only an accepted model and gets the
  // Gemini endpoint, and every other record ("openai", but also "Gemini") gets an OpenAI model
  // and the OpenAI endpoint.
  AppStartUp,
  // A record posted to the daemon: only the model, and only for a provider stored exactly
  // "gemini" or "openai"; the endpoint stays as posted.
  DaemonPost,
  // The daemon's start-up, narrower still: only the retired default or a blank model becomes
  // the default Gemini model, whatever the provider.
  DaemonStartUp,
};

// Repairs the provider, model and endpoint as the rule says; true when anything changed.
bool settle_settings(AiSettings& settings, SettleRule rule);

}  // namespace zanli
