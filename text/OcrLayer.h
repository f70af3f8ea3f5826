// The invisible text layer a scan's OCR lays over the page, as the character intake meets it:
// each letter drawn after a glyph that draws nothing and has no Unicode value, and every word's
// advances carrying it over the next. Words parted only by such glyphs are held here until the
// glyph drawn after them tells whether it begins inside them: then they make one word, and their
// font's words overrun each other on this page (LayoutFontInfo::wordsOverrun).
#ifndef QUENDRA_TEXT_OCRLAYER_H
#define QUENDRA_TEXT_OCRLAYER_H

#include <functional>
#include <vector>

class LayoutWord;

class OcrLayer {
public:
  // Takes the words handed on, to be stored in their pools.
  using Store = std::function<void(LayoutWord *)>;

  OcrLayer() = default;
  ~OcrLayer();
  OcrLayer(const OcrLayer &) = delete;
  OcrLayer &operator=(const OcrLayer &) = delete;

  // Deletes the held words and forgets everything.
  void clear();

  // A glyph of no value and no known ink was drawn after the letters of the open word `word`:
  // its advance ends at the device point (endX, endY), and the stream goes on at `streamEnd`.
  void noteGap(const LayoutWord *word, double endX, double endY, int streamEnd);
  // The open word is finished: the gap noted after it goes.
  void forgetGap() { gap.word = nullptr; }
  // Whether a letter at the device origin (x1, y1), coming at stream position `streamPos` to the
  // open word `word`, comes right after such a gap, where its advance ends.
  bool followsGap(const LayoutWord *word, double x1, double y1, int streamPos) const;

  // The open word is being finished at such a gap (between the two calls).
  void beginParting() { parting = true; }
  void endParting() { parting = false; }
  // `word`, just opened after such a gap, continues the held words.
  void follow(LayoutWord *word) { follower = word; }
  // The words held wait for the glyph drawn after them.
  bool pending() const { return waiting; }

  // A finished word: held when it continues the held words or is finished at a gap (true);
  // otherwise the held words are handed to `store` first, unless the word follows them without
  // letters, and the word is the caller's to store (false).
  bool hold(LayoutWord *word, const Store &store);
  // The glyph at the device origin (x1, y1), drawn after the held words, decides them: where it
  // lies on their baseline past their first word and behind their far end, they become one word
  // and their font's words overrun; otherwise each is stored as it is. `spaceRunAfter` is the
  // word a run of spaces follows, moved to the whole word where it is merged into it.
  void settle(double x1, double y1, LayoutWord **spaceRunAfter, const Store &store);
  // Stores the held words as they are.
  void release(const Store &store) { storeHeld(false, nullptr, store); }

private:
  void storeHeld(bool whole, LayoutWord **spaceRunAfter, const Store &store);

  std::vector<LayoutWord *> words; // held, in stream order (owned)
  LayoutWord *follower = nullptr;  // the open word that continues them
  bool waiting = false;            // once the last one is finished
  bool parting = false;            // while the open word is finished at a gap
  struct Gap {
    const LayoutWord *word = nullptr; // null for none
    double endX = 0, endY = 0;
    int streamEnd = 0;
  };
  Gap gap;
};

#endif
