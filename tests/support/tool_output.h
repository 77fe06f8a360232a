// Test support: what each tool writes, built from the values it shows. Each
// tool's own test file checks this format; the fault table and the other
// end-to-end tests take their expected output from here.
#pragma once

#include <cstddef>
#include <string>

namespace MarkshowOutput {

// The question's line, then the line end written after the answer.
inline const std::string kQuestion = "User record number to check?\r\n";
inline const std::string kDialogue = kQuestion + "\r\n";

// The dialogue and the three lines of one read mark.
inline std::string shown(const std::string& high_read, const std::string& selected,
                         const std::string& mail_waiting) {
  return kDialogue + "High Read:       " + high_read + "\r\nSelected?:       " + selected +
         "\r\nMail Waiting?:   " + mail_waiting + "\r\n";
}

}  // namespace MarkshowOutput

namespace BoardshowOutput {

inline const std::string kQuestion = "Area Number?\r\n";
inline const std::string kDialogue = kQuestion + "\r\n";
inline const std::string kNotFound = kDialogue + "msgareas.bbs File Not Found.\r\n";

// The dialogue and the eight lines of one area; `flags` holds the six flag
// bytes in order.
inline std::string shown(const std::string& name, const std::string& security_needed,
                         const std::string& flags) {
  const char* flag_labels[] = {
      "Private Allowed?:   ", "Forced Private?:    ", "Forced Public?:     ",
      "Netmail Allowed?:   ", "Ignore Scan Flags?: ", "Forced Netmail?:    "};
  std::string lines = kDialogue + "Area Name:          " + name + "\r\n" +
                      "Area Sec Needed:    " + security_needed + "\r\n";
  for (std::size_t flag = 0; flag < 6; ++flag) {
    lines += flag_labels[flag];
    lines += flags.at(flag);
    lines += "\r\n";
  }
  return lines;
}

}  // namespace BoardshowOutput

namespace DirshowOutput {

inline const std::string kQuestion = "Area Number?\r\n";
inline const std::string kDialogue = kQuestion + "\r\n";

// The dialogue and the three lines of one area.
inline std::string shown(const std::string& area_name, const std::string& security_needed,
                         const std::string& area_path) {
  return kDialogue + "Area Name:       " + area_name + "\r\nSecurity Needed: " + security_needed +
         "\r\nPath:            " + area_path + "\r\n";
}

}  // namespace DirshowOutput

namespace PostviewOutput {

inline const std::string kQuestion = "Which Record # in message file?\r\n";
inline const std::string kDialogue = kQuestion + "\r\n";

// The output of a run up to and including the empty line after the subject;
// `number` in its print form (" 7", "-7").
inline std::string shown_header(const std::string& number, const std::string& from,
                                const std::string& to, const std::string& subject) {
  return kDialogue + "  MESSAGE NUMBER" + number + " \r\n" + "Message From:    " + from +
         "\r\nMessage To:      " + to + "\r\nMessage Subject: " + subject + "\r\n\r\n";
}

// One block line: the text, CR LF, then `line_feeds` bytes LF.
inline std::string line(const std::string& text, std::size_t line_feeds = 0) {
  return text + "\r\n" + std::string(line_feeds, '\n');
}

}  // namespace PostviewOutput
