// Every message of a program that README.md or a manual page quotes is held
// against that program's strings, so that a document cannot drift from what
// the programs print. A quote is marked where it stands:
//
//   README.md   <!-- says: PROGRAM -->`the quote`
//               the mark right before the backticked quote, on the same line;
//               a mark alone on its line right before an indented block
//               (four blanks or more) marks every line of that block.
//   man/*.1     .\" says: PROGRAM
//               a comment line right before the line that holds the quote:
//               the whole text of a text line, or the bold parts of a line
//               that has bold and roman or italic parts (.BR, .IB, \fB..\fR);
//               italic parts stand for a name or number.
//
// PROGRAM is vexlo, pradel or sylvane. Inside a quote, `...`, a number (also
// in a word: 1's, 0x3B), a word without a lower-case letter (PIC.GIF, N),
// a word with a slash (a path) or a dot inside (old.cfg) stand for names and
// numbers the program fills in; every other piece must
// be made of the program's string literals (its own folder and shared/),
// whole literals joined, the first and last maybe in part, as the program
// joins them. An `Error N at pgm-ctr: L` line must give a DOS error number
// and a failure place the program has. The README's transcripts are held
// against real runs in readme_transcripts_e2e_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;

const std::string sourceTree = SOURCE_TREE;

struct Quote {
  std::string where;    // file:line
  std::string program;  // vexlo, pradel, sylvane
  std::string text;     // the quote, as the reader sees it
  // Pieces the document itself marks as filled in (a manual page's italics),
  // and the quote with each of them as \x01, which stands for it.
  std::vector<std::string> filled;
  std::string pattern;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ------------------------------------------------------------ the program's strings

// The string literals of one source file, adjacent literals joined, with
// their escapes read.
void CollectLiterals(const std::string& source, std::vector<std::string>& literals) {
  size_t at = 0;
  bool joining = false;
  while (at < source.size()) {
    char c = source[at];
    if (source.compare(at, 2, "//") == 0) {
      at = source.find('\n', at);
      if (at == std::string::npos) break;
      joining = false;
      continue;
    }
    if (source.compare(at, 2, "/*") == 0) {
      at = source.find("*/", at);
      if (at == std::string::npos) break;
      at += 2;
      joining = false;
      continue;
    }
    if (c == '\'') {
      at += 1;
      while (at < source.size() && source[at] != '\'') at += source[at] == '\\' ? 2 : 1;
      at += 1;
      joining = false;
      continue;
    }
    if (c == '"') {
      std::string literal;
      at += 1;
      while (at < source.size() && source[at] != '"') {
        if (source[at] == '\\' && at + 1 < source.size()) {
          char escaped = source[at + 1];
          literal += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
          at += 2;
        } else {
          literal += source[at++];
        }
      }
      at += 1;
      if (joining && !literals.empty()) {
        literals.back() += literal;
      } else {
        literals.push_back(literal);
      }
      joining = true;
      continue;
    }
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') joining = false;
    at += 1;
  }
}

struct ProgramStrings {
  std::set<std::string> literals;  // split at format directives and line feeds
  std::set<int> places;            // the failure places after "pgm-ctr:"
};

// The folders whose sources make up a program.
std::vector<std::string> FoldersOf(const std::string& program) {
  std::string own = program == "vexlo" ? "brander" : program == "pradel" ? "setup" : "logconv";
  return {sourceTree + "/" + own, sourceTree + "/shared", sourceTree + "/shared/internal"};
}

const ProgramStrings& StringsOf(const std::string& program) {
  static std::map<std::string, ProgramStrings> known;
  auto found = known.find(program);
  if (found != known.end()) return found->second;
  ProgramStrings& strings = known[program];
  const std::regex directive("%[-+ #0-9.]*[a-zA-Z]|\\{\\}|\n");
  const std::regex place("constexpr int (?:at[A-Z][A-Za-z0-9]*|[A-Za-z0-9]*At|site[A-Za-z0-9]*) = ([0-9]+);");
  for (const std::string& folder : FoldersOf(program)) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      std::string name = entry.path().string();
      if (name.ends_with(".cpp") == false && name.ends_with(".h") == false) continue;
      std::string source = ReadFileBytes(name);
      std::vector<std::string> literals;
      CollectLiterals(source, literals);
      for (const std::string& literal : literals) {
        for (std::sregex_token_iterator piece(literal.begin(), literal.end(), directive, -1), end; piece != end;
             ++piece) {
          if (piece->length() == 0) continue;
          strings.literals.insert(*piece);
          // A label starts a sentence or, in lower case, stands inside one.
          std::string inside = *piece;
          if (inside[0] >= 'A' && inside[0] <= 'Z') inside[0] = static_cast<char>(inside[0] - 'A' + 'a');
          strings.literals.insert(inside);
        }
      }
      for (std::sregex_iterator match(source.begin(), source.end(), place), end; match != end; ++match) {
        strings.places.insert(std::stoi((*match)[1]));
      }
    }
  }
  return strings;
}

// Whether `piece` is what the program says: a part of one literal, or whole
// literals joined, where the first may be a literal's end when a name or
// number comes before the piece (`openStart`) and the last a literal's start
// when one comes after it (`openEnd`).
bool MadeOfLiterals(const std::string& piece, const std::set<std::string>& literals, bool openStart, bool openEnd) {
  if (piece.empty()) return true;
  for (const std::string& literal : literals) {
    if (literal.find(piece) != std::string::npos) return true;
  }
  // reach[i]: piece[0, i) is covered, the last literal used whole.
  std::vector<bool> reach(piece.size() + 1, false);
  reach[0] = true;
  for (const std::string& literal : literals) {
    if (!openStart) break;
    // The first literal in part: its end starts the piece.
    for (size_t length = 1; length <= std::min(literal.size(), piece.size()); ++length) {
      if (literal.compare(literal.size() - length, length, piece, 0, length) == 0) reach[length] = true;
    }
  }
  for (size_t at = 0; at < piece.size(); ++at) {
    if (!reach[at]) continue;
    for (const std::string& literal : literals) {
      size_t rest = piece.size() - at;
      if (literal.size() <= rest && piece.compare(at, literal.size(), literal) == 0) reach[at + literal.size()] = true;
      // The last literal in part: the piece ends with its start.
      if (openEnd && literal.size() > rest && literal.compare(0, rest, piece, at, rest) == 0) return true;
    }
  }
  return reach[piece.size()];
}

// ------------------------------------------------------------ the quotes

// The pieces of a quote between the names and numbers it stands for.
std::vector<std::string> FixedPieces(const Quote& quote) {
  std::string text = quote.filled.empty() ? quote.text : quote.pattern;
  size_t dots;
  while ((dots = text.find("...")) != std::string::npos) text.replace(dots, 3, "\x01");
  // Numbers, also inside a word (image 1's data, 0x3B, 2,000, 96x48x16).
  static const std::regex number(R"(\b(0x[0-9A-Fa-f]+|[0-9]+(x[0-9]+)+|[0-9]+(,[0-9]{3})*)\b)");
  text = std::regex_replace(text, number, "\x01");
  // Words: runs between blanks; the punctuation around a word is kept as text.
  std::string marked;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      marked += text[at++];
      continue;
    }
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    size_t first = at, last = end;
    while (first < last && std::string("(\"'`").find(text[first]) != std::string::npos) ++first;
    while (last > first && std::string(".,;:!?)\"'`").find(text[last - 1]) != std::string::npos) --last;
    std::string word = text.substr(first, last - first);
    bool hasLower = false, hasMark = false;
    for (char c : word) {
      if (c >= 'a' && c <= 'z') hasLower = true;
      if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80) hasMark = true;
    }
    // A name: no lower-case letter, a folder in it, or a dot inside it (old.cfg).
    size_t dot = word.find('.');
    bool filledIn = !word.empty() && ((hasMark && !hasLower) || word.find('/') != std::string::npos ||
                                      (dot != std::string::npos && dot > 0 && dot + 1 < word.size()));
    marked += text.substr(at, first - at) + (filledIn ? std::string("\x01") : word) + text.substr(last, end - last);
    at = end;
  }
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : marked) {
    if (c == '\x01') {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  pieces.push_back(piece);
  return pieces;
}

const std::regex markdownMark("<!-- says: ([a-z]+) -->");

std::vector<Quote> ReadmeQuotes() {
  std::vector<Quote> quotes;
  std::vector<std::string> lines = Lines(ReadFileBytes(sourceTree + "/README.md"));
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    std::string where = "README.md:" + std::to_string(n + 1);
    std::smatch match;
    if (std::regex_match(line, match, std::regex(" *<!-- says: ([a-z]+) -->"))) {
      // A mark of its own: the indented block below.
      std::string program = match[1];
      size_t row = n + 1;
      EXPECT_TRUE(row < lines.size() && lines[row].starts_with("    "))
          << where << ": no indented block after the mark";
      for (; row < lines.size() && lines[row].starts_with("    "); ++row) {
        std::string text = lines[row].substr(lines[row].find_first_not_of(' '));
        quotes.push_back({"README.md:" + std::to_string(row + 1), program, text, {}, ""});
      }
      continue;
    }
    for (std::sregex_iterator mark(line.begin(), line.end(), markdownMark), end; mark != end; ++mark) {
      size_t after = mark->position() + mark->length();
      size_t close = line.find('`', after + 1);
      bool quoted = after < line.size() && line[after] == '`' && close != std::string::npos;
      EXPECT_TRUE(quoted) << where << ": the mark is not right before a backticked quote";
      if (quoted) quotes.push_back({where, (*mark)[1], line.substr(after + 1, close - after - 1), {}, ""});
    }
  }
  return quotes;
}

// A manual page's line as its reader sees it: its pieces, each with its font
// (B, I or R), the escapes read.
std::vector<std::pair<char, std::string>> ManPieces(const std::string& line) {
  std::vector<std::pair<char, std::string>> parts;
  auto words = [](const std::string& rest) {
    std::vector<std::string> arguments;
    size_t at = 0;
    while (at < rest.size()) {
      if (rest[at] == ' ') {
        ++at;
        continue;
      }
      if (rest[at] == '"') {
        size_t close = rest.find('"', at + 1);
        if (close == std::string::npos) close = rest.size();
        arguments.push_back(rest.substr(at + 1, close - at - 1));
        at = close + 1;
      } else {
        size_t end = rest.find(' ', at);
        if (end == std::string::npos) end = rest.size();
        arguments.push_back(rest.substr(at, end - at));
        at = end;
      }
    }
    return arguments;
  };
  if (line.starts_with(".")) {
    size_t blank = line.find(' ');
    std::string request = line.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
    std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (request == "B" || request == "I") {
      parts.push_back({request[0], rest.size() >= 2 && rest.front() == '"' ? rest.substr(1, rest.size() - 2) : rest});
    } else if (request.size() == 2 && std::string("BIR").find(request[0]) != std::string::npos &&
               std::string("BIR").find(request[1]) != std::string::npos) {
      std::vector<std::string> arguments = words(rest);
      for (size_t i = 0; i < arguments.size(); ++i) parts.push_back({request[i % 2], arguments[i]});
    } else {
      parts.push_back({'R', rest});
    }
  } else {
    // \fB, \fI, \fR, \fP inline.
    char font = 'R';
    std::string text;
    for (size_t at = 0; at < line.size(); ++at) {
      if (line.compare(at, 2, "\\f") == 0 && at + 2 < line.size()) {
        parts.push_back({font, text});
        text.clear();
        font = line[at + 2] == 'P' ? 'R' : line[at + 2];
        at += 2;
        continue;
      }
      text += line[at];
    }
    parts.push_back({font, text});
  }
  // A font change inside an argument (.BI "x" NAME H\fR.) goes on from there.
  std::vector<std::pair<char, std::string>> split;
  for (const auto& [font, text] : parts) {
    char now = font;
    std::string piece;
    for (size_t at = 0; at < text.size(); ++at) {
      if (text.compare(at, 2, "\\f") == 0 && at + 2 < text.size()) {
        split.push_back({now, piece});
        piece.clear();
        now = text[at + 2] == 'P' ? font : text[at + 2];
        at += 2;
        continue;
      }
      piece += text[at];
    }
    split.push_back({now, piece});
  }
  parts = split;
  const std::pair<std::string, std::string> escapes[] = {
      {"\\&", ""}, {"\\-", "-"}, {"\\e", "\\"}, {"\\(bu", "*"}, {"\\(em", "—"}, {"\\(lq", "\""}, {"\\(rq", "\""}};
  for (auto& part : parts) {
    for (const auto& [from, to] : escapes) {
      for (size_t at; (at = part.second.find(from)) != std::string::npos;) part.second.replace(at, from.size(), to);
    }
  }
  return parts;
}

// The quotes on a manual page's line: each run of bold and italic pieces
// (the italic ones filled in by the program), or the whole line when it has
// neither.
std::vector<Quote> ManLineQuotes(const std::string& line, const std::string& where, const std::string& program) {
  std::vector<Quote> quotes;
  std::string whole;
  bool inRun = false;
  for (const auto& [font, text] : ManPieces(line)) {
    if (text.empty()) continue;
    whole += text;
    if (font == 'R') {
      inRun = false;
      continue;
    }
    if (!inRun) quotes.push_back({where, program, "", {}, ""});
    inRun = true;
    quotes.back().text += text;
    quotes.back().pattern += font == 'I' ? std::string("\x01") : text;
    if (font == 'I') quotes.back().filled.push_back(text);
  }
  if (quotes.empty()) quotes.push_back({where, program, whole, {}, ""});
  return quotes;
}

std::vector<Quote> ManualQuotes(const std::string& page) {
  std::vector<Quote> quotes;
  std::vector<std::string> lines = Lines(ReadFileBytes(sourceTree + "/man/" + page));
  const std::regex mark(R"(\.\\" says: ([a-z]+))");
  for (size_t n = 0; n < lines.size(); ++n) {
    std::smatch match;
    if (!std::regex_match(lines[n], match, mark)) continue;
    std::string where = page + ":" + std::to_string(n + 2);
    EXPECT_TRUE(n + 1 < lines.size()) << where << ": the mark is the last line";
    if (n + 1 >= lines.size()) continue;
    std::vector<Quote> more = ManLineQuotes(lines[n + 1], where, match[1]);
    quotes.insert(quotes.end(), more.begin(), more.end());
  }
  return quotes;
}

std::vector<Quote> AllQuotes() {
  std::vector<Quote> quotes = ReadmeQuotes();
  for (const char* page : {"vexlo.1", "pradel.1", "sylvane.1"}) {
    std::vector<Quote> more = ManualQuotes(page);
    quotes.insert(quotes.end(), more.begin(), more.end());
  }
  return quotes;
}

// Why a quote is not what its program says, or "".
std::string Mismatch(const Quote& quote) {
  if (quote.program != "vexlo" && quote.program != "pradel" && quote.program != "sylvane") {
    return "no program " + quote.program;
  }
  const ProgramStrings& strings = StringsOf(quote.program);
  std::smatch failure;
  static const std::regex failureLine("Error ([0-9]+) at pgm-ctr: ([0-9]+)");
  if (std::regex_search(quote.text, failure, failureLine)) {
    static const std::regex dosNumber("constexpr int error[A-Za-z]* = ([0-9]+);");
    std::string numbers = ReadFileBytes(sourceTree + "/shared/dos_errors.h");
    std::set<int> known;
    for (std::sregex_iterator m(numbers.begin(), numbers.end(), dosNumber), end; m != end; ++m) {
      known.insert(std::stoi((*m)[1]));
    }
    if (!known.contains(std::stoi(failure[1]))) return "no DOS error number " + failure[1].str();
    // A place is a constant or a few past one (a family of refusals numbered from it).
    int place = std::stoi(failure[2]);
    bool found = false;
    for (int step = 0; step <= 3 && !found; ++step) found = strings.places.contains(place - step);
    if (!found) return quote.program + " has no failure place " + failure[2].str();
  }
  std::vector<std::string> pieces = FixedPieces(quote);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!MadeOfLiterals(pieces[i], strings.literals, i > 0, i + 1 < pieces.size())) {
      return quote.program + " does not say \"" + pieces[i] + "\"";
    }
  }
  return "";
}

// ------------------------------------------------------------ the tests

TEST(QuotedMessages, EveryMarkedQuoteIsWhatItsProgramSays) {
  std::vector<Quote> quotes = AllQuotes();
  ASSERT_FALSE(quotes.empty());
  for (const Quote& quote : quotes) {
    EXPECT_EQ(Mismatch(quote), "") << quote.where << ": `" << quote.text << "`";
  }
}

// The checker itself: quotes that hold and quotes that drifted.
TEST(QuotedMessages, TheCheckTellsTrueQuotesFromDriftedOnes) {
  struct Case {
    const char* program;
    const char* text;
    bool holds;
  };
  const Case cases[] = {
      {"vexlo", "PIC.GIF is read-only; make it writable to brand it.", true},
      {"vexlo", "PIC.GIF is read-only; make it writable to brand it first.", false},
      {"vexlo", "PIC.GIF is read-only, make it writable to brand it.", false},
      {"vexlo", "The log VEXLO.LOG is read-only; make it writable to log the brand.", true},
      {"vexlo", "WELCOME.GIF is being changed by another run; try again later.", true},
      {"vexlo", "Error 70 at pgm-ctr: 300", true},
      {"vexlo", "Error 70 at pgm-ctr: 68", false},
      {"vexlo", "Error 99 at pgm-ctr: 300", false},
      {"vexlo", "Invalid Header!", true},
      {"vexlo", "Invalid Headers!", false},
      {"vexlo", "... is a device or a pipe, not a file.", true},
      {"pradel", "Writing Configuration file....", true},
      {"sylvane", "Do you want to proceed (y/N)?", true},
      {"sylvane", "Invalid Header!", false},
      {"sylvane", "Log file: NORVATH.LOG doesn't exist!", true},
  };
  for (const Case& c : cases) {
    Quote quote{"table", c.program, c.text, {}, ""};
    EXPECT_EQ(Mismatch(quote).empty(), c.holds) << c.program << ": " << c.text << " -> " << Mismatch(quote);
  }
}

// What a manual page's line quotes.
TEST(QuotedMessages, ManualPageLinesQuoteWhatTheReaderSees) {
  struct Case {
    const char* line;
    std::vector<std::string> quotes;
    std::vector<std::string> filled;  // of the first quote
  };
  const Case cases[] = {
      {"Error 70 at pgm\\-ctr: 300", {"Error 70 at pgm-ctr: 300"}, {}},
      {".B Invalid Header!\\&", {"Invalid Header!"}, {}},
      {".BR \"Invalid Header!\" .", {"Invalid Header!"}, {}},
      {".RB ( \"Xtra Bytes\" \", \" Trimmed )", {"Xtra Bytes", "Trimmed"}, {}},
      {".IB NAME \" is being changed by another run; try again later.\"",
       {"NAME is being changed by another run; try again later."},
       {"NAME"}},
      {"asks \\fBDo you want to proceed (y/N)?\\fR first", {"Do you want to proceed (y/N)?"}, {}},
      {".BI \"CRC\\-32 for \" NAME \" is \" XXXXXXXX H\\fR.", {"CRC-32 for NAME is XXXXXXXXH"}, {"NAME", "XXXXXXXX"}},
      {".BI \"Loc and name of desc file for node \" n \" ?\"", {"Loc and name of desc file for node n ?"}, {"n"}},
  };
  for (const Case& c : cases) {
    std::vector<Quote> quotes = ManLineQuotes(c.line, "table", "vexlo");
    std::vector<std::string> texts;
    for (const Quote& quote : quotes) texts.push_back(quote.text);
    EXPECT_EQ(texts, c.quotes) << c.line;
    if (!quotes.empty()) {
      EXPECT_EQ(quotes[0].filled, c.filled) << c.line;
    }
  }
}

}  // namespace
