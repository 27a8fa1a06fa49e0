// One call whose error is dropped unread, of the type KIVO_DROPPED names: the project's
// warnings-as-errors build must refuse it.
#include "KivoApp/model/Result.h"

KIVO_DROPPED fallible();

void caller() {
  fallible();
}
