/*
 * Stores the answer and hides the prompt before calling back, so the callback can already read the
 * preference; an empty callback is skipped.
 */
#include "first_run/ConsentPrompt.h"

#include "engine/App.h"
#include "engine/Prefs.h"
#include "core/PrefKeys.h"

void ConsentPrompt::answer(bool personalised) {
  app().prefs().setInt(prefkeys::kGdprConsent, personalised ? 1 : 0);
  app().log().info(std::string("Personalised ads: ") + (personalised ? "yes" : "no") + " (the owner's answer)");
  gameObject().setActive(false);
  if (onAnswered_) onAnswered_();
}
