// The failure sentences that several pieces share.
#include "failure_sentences.h"

Text BeingChangedSentence(const Text& shownName) {
  return shownName + " is being changed by another run; try again later.";
}
