// A front end of the list conversion for the tests: it records the rows' "Progress" texts as
// they change, the control states and the paths opened, and counts the changes made off the
// thread that serves its hand-off queue (the test's main thread).
#ifndef QUENDRA_TESTS_CONVERT_SUPPORT_RECORDINGFRONTEND_H
#define QUENDRA_TESTS_CONVERT_SUPPORT_RECORDINGFRONTEND_H

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "convert/ListConversion.h"

// Recording front end: every hand-off runs on the thread that serves the queue.
class RecordingFrontEnd : public ListFrontEnd {
public:
  HandOffQueue queue;
  std::string folder; // the folder chosen; empty: the choice is cancelled
  ListConversion *list = nullptr;
  std::vector<std::vector<std::string>> texts; // each row's "Progress" texts as they changed
  std::vector<ListControls> controls;
  std::vector<std::string> opened;
  std::thread::id mainThread = std::this_thread::get_id();
  std::atomic<int> offMain{0};
  std::atomic<int> runsEnded{0};       // runEnded calls
  std::atomic<int> endedWhileRunning{0}; // of those, calls made while running() was still true
  // Called on the main thread with each new "Progress" text of a row.
  std::function<void(int row, const std::string &text)> onText;

  void performOnMainThread(const std::function<void()> &change) override {
    queue.perform(change);
  }
  bool chooseFolder(std::string *chosen) override {
    *chosen = folder;
    return !folder.empty();
  }
  void openPath(const std::string &path) override { opened.push_back(path); }
  void setControls(const ListControls &state) override {
    checkThread();
    controls.push_back(state);
  }
  void reloadRow(int row, int column) override {
    checkThread();
    if (column != 3) {
      return;
    }
    if (texts.size() <= static_cast<std::size_t>(row)) {
      texts.resize(row + 1);
    }
    const std::string &text = list->m_data[row]["Progress"];
    if (texts[row].empty() || texts[row].back() != text) {
      texts[row].push_back(text);
      if (onText) {
        onText(row, text);
      }
    }
  }
  void runEnded() override {
    if (list->running()) {
      ++endedWhileRunning;
    }
    ++runsEnded;
    queue.wake();
  }
  void reloadTable() override {
    checkThread();
    texts.assign(list->m_data.size(), std::vector<std::string>{""});
  }
  void checkThread() {
    if (std::this_thread::get_id() != mainThread) {
      ++offMain;
    }
  }
  // Serves hand-offs until the run has ended; runEnded ends the last wait.
  void serveRun() {
    while (list->running()) {
      queue.serve(5000);
    }
    queue.serve(0);
    list->joinFinishedRun();
  }
};

#endif
