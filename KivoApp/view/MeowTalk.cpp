/*
 * Makes up meow texts and times them against the main loop's clock. A click burst or a successful
 * spontaneous check ends in pop(), which sets the text, its hiding time and the next check
 * together. tick() and shown() only compare those times with now, so this class sets no timer of
 * its own.
 */
#include "KivoApp/view/MeowTalk.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "KivoApp/view/CatView.h"

namespace KivoApp {

MeowTalk::MeowTalk(CatView& view, MainLoop& loop, RandomSource& random)
    : view_(view), loop_(loop), random_(random) {}

void MeowTalk::pop() {
  text_ = randomText();
  const Instant now = loop_.now();
  hideAt_ = now + MainLoop::delayFor(kShown);
  nextAutoAt_ =
      now + MainLoop::delayFor(random_.uniform(kAutoMeowAfterMeowMin, kAutoMeowAfterMeowMax));
  view_.update();
  view_.wake();  // the bubble goes at its deadline
}

std::string MeowTalk::randomText() {
  RandomSource& random = random_;
  const bool word = random.uniformInt(0, 1) == 0;
  // A built text starts with "m" and gets at least one "e" and one "o", so "meo" is the shortest.
  std::string text(word ? kWords[random.index(std::size(kWords))] : std::string_view("m"));
  if (!word) {
    text.append(static_cast<std::size_t>(random.uniformInt(1, kMeowMaxLetterRepeat)), 'e');
    text.append(static_cast<std::size_t>(random.uniformInt(1, kMeowMaxLetterRepeat)), 'o');
    text.append(static_cast<std::size_t>(random.uniformInt(0, kMeowMaxTrailingW)), 'w');
  }
  if (random.uniformInt(0, 1) == 0 && text.size() <= kMeowTildeRoom) {
    text.append(static_cast<std::size_t>(random.uniformInt(1, kMeowMaxTildes)), '~');
  }
  if (random.uniformInt(0, 4) == 0 && text.size() <= kMeowBangRoom) {
    text += '!';
  }
  // The longest built text has 9 letters, 2 tildes and a bang, 12 in all, so the present constants
  // never reach the limit; it guards against longer ones.
  text.resize(std::min(text.size(), kMeowLongest));
  return text;
}

std::optional<MeowTalk::Instant> MeowTalk::autoDue() const {
  const std::shared_ptr<PetController> pet = view_.controller.lock();
  if (!pet || pet->isWallHidden() || pet->posture() == Posture::sleeping ||
      pet->posture() == Posture::working) {
    return std::nullopt;
  }
  // The later of the two times wins, so a spontaneous meow never replaces one still showing.
  return std::max(nextAutoAt_, hideAt_);
}

void MeowTalk::tick() {
  const std::optional<Instant> due = autoDue();
  const Instant now = loop_.now();
  if (!due || now < *due) {
    return;
  }
  // A failed draw must move the check on, or the next tick would draw again at once.
  if (random_.uniform(0, 1) < kAutoMeowChance) {
    pop();
  } else {
    nextAutoAt_ = now + MainLoop::delayFor(random_.uniform(kAutoMeowRetryMin, kAutoMeowRetryMax));
  }
}

std::string_view MeowTalk::shown() const {
  // The text is not cleared when its time is up. The returned view points into text_, so it must
  // not be kept across the next pop().
  return loop_.now() < hideAt_ ? std::string_view(text_) : std::string_view();
}

}  // namespace KivoApp
