/*
 * Checks how a signed update document is judged, from its signature line to the time it was
 * signed. The document tests join a sample body and a signature line, parse the result for its
 * signing time and pass both to CheckSignedDocument, with the newest time already acted on as the
 * replay limit. Separate tests cover the steps that need no signature: reading the time from text,
 * weighing it against a stored record and the clock, and comparing archive hashes. The tables use
 * non-fatal checks, so one failing row does not hide the next.
 */
#include "update/auth/signed_document.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sample_file.h"
#include "update/auth/base64.h"
#include "update/document/update_info.h"

namespace {

// Adds no line end, so that each case can choose what follows the signature.
std::string Line(const std::string& signature) { return kSignaturePrefix + Base64Encode(signature); }

// What the updater does: parse the document, then check it with what it read.
DocumentCheck Check(const std::string& document, const std::string& key, std::uint64_t newest) {
  UpdateInfo info;
  info.ParseText(document);
  return CheckSignedDocument(document, key, info.m_strSignedAt, newest);
}

// GoogleTest builds a new fixture for each test, so the samples are read afresh. A missing file
// records a failure and leaves an empty string here.
class SignedDocumentTest : public ::testing::Test {
 protected:
  const std::string key_ = Sample("key.pub.pem");
  const std::string body_ = Sample("message.bin");
  const std::string signature_ = Sample("message.sig");
};

TEST_F(SignedDocumentTest, AcceptsOnlyTheUnchangedDocumentWithItsLastLine) {
  const std::string line = Line(signature_);
  std::string changed = body_;
  // The body must contain this version text. Replacing its first character keeps the length, so
  // nothing but the signature can tell the difference.
  changed[body_.find("2.0.0.1")] = '3';
  // 64 and 65 bytes both encode to 88 base64 characters, so the extra byte shows only in the
  // decoded length.
  std::string signature65 = signature_ + "x";
  std::string flipped = signature_;
  // One flipped bit keeps the size and the base64 valid, so the case gets past the format checks
  // and fails at verification.
  flipped[10] ^= 1;
  const std::string older = Sample("older.bin") + Line(Sample("older.sig")) + "\r\n";
  // Form and signature fail differently. Cutting 4 of the 88 base64 characters leaves valid base64
  // of 63 bytes, which is kMalformed, while 64 wrong bytes are kBadSignature. The replay limit is
  // inclusive: a document signed at 1700000100 passes with that same newest time, and one signed
  // at 1700000000 is kReplayed.
  const struct {
    const char* what;
    std::string document;
    std::uint64_t newest;
    DocumentVerdict verdict;
  } cases[] = {
      {"signed, CR LF after the line", body_ + line + "\r\n", 0, DocumentVerdict::kAccepted},
      {"signed, LF after the line", body_ + line + "\n", 0, DocumentVerdict::kAccepted},
      {"signed, nothing after the line", body_ + line, 0, DocumentVerdict::kAccepted},
      {"as new as the newest acted on", body_ + line, 1700000100, DocumentVerdict::kAccepted},
      {"one byte changed after signing", changed + line + "\r\n", 0, DocumentVerdict::kBadSignature},
      {"line end of the last signed line changed", body_.substr(0, body_.size() - 2) + "\n" + line, 0,
       DocumentVerdict::kBadSignature},
      {"signed by another key", body_ + Line(Sample("message.other.sig")) + "\r\n", 0,
       DocumentVerdict::kBadSignature},
      {"signature changed", body_ + Line(flipped), 0, DocumentVerdict::kBadSignature},
      {"no signature line", body_, 0, DocumentVerdict::kMissing},
      {"signature line indented", body_ + " " + line, 0, DocumentVerdict::kMissing},
      {"signature line in lower case", body_ + "//sig:" + Base64Encode(signature_), 0, DocumentVerdict::kMissing},
      {"truncated signature", body_ + line.substr(0, line.size() - 4) + "\r\n", 0, DocumentVerdict::kMalformed},
      {"empty signature", body_ + kSignaturePrefix + "\r\n", 0, DocumentVerdict::kMalformed},
      {"65 bytes", body_ + Line(signature65), 0, DocumentVerdict::kMalformed},
      {"a blank after the base64", body_ + line + " \r\n", 0, DocumentVerdict::kMalformed},
      {"not base64", body_ + kSignaturePrefix + std::string(88, '*'), 0, DocumentVerdict::kMalformed},
      {"a line after the signature", body_ + line + "\r\nVERSION=9.9\r\n", 0, DocumentVerdict::kNotLastLine},
      {"an empty line after the signature", body_ + line + "\r\n\r\n", 0, DocumentVerdict::kNotLastLine},
      {"a line without line end after it", body_ + line + "\nx", 0, DocumentVerdict::kNotLastLine},
      {"replayed older document", older, 1700000100, DocumentVerdict::kReplayed},
      {"older document before anything newer", older, 1700000000, DocumentVerdict::kAccepted},
      {"no SIGNED_AT", Sample("untimed.bin") + Line(Sample("untimed.sig")), 0, DocumentVerdict::kNoSigningTime},
  };
  for (const auto& c : cases) {
    DocumentCheck check = Check(c.document, key_, c.newest);
    EXPECT_EQ(check.verdict, c.verdict) << c.what << ": " << DocumentVerdictText(check.verdict);
    // The signing time is compared just for these two verdicts; for the others the table makes no
    // demand on signedAt.
    if (c.verdict == DocumentVerdict::kAccepted || c.verdict == DocumentVerdict::kReplayed) {
      EXPECT_EQ(check.signedAt, c.document == older ? 1700000000u : 1700000100u) << c.what;
    }
  }
}

TEST_F(SignedDocumentTest, TheLastSignatureLineCounts) {
  // An earlier signature line is only signed text; what follows the last one decides.
  const std::string line = Line(signature_);
  // The signed text now runs up to the second line and so includes the first one, which the
  // signature does not cover. Had the first line counted, the verdict would be kNotLastLine.
  EXPECT_EQ(Check(body_ + line + "\r\n" + line, key_, 0).verdict, DocumentVerdict::kBadSignature);
  // The result is the offset where the line starts, which is also the length of the signed text.
  EXPECT_EQ(FindSignatureLine(body_ + line), body_.size());
  // The start of the text counts as a line start, and the search does not mind lines that follow;
  // refusing those is left to CheckSignedDocument.
  EXPECT_EQ(FindSignatureLine(line + "\n" + body_), 0u);
  EXPECT_EQ(FindSignatureLine(body_), std::string::npos);
}

TEST_F(SignedDocumentTest, RefusesWithoutAUsableKey) {
  const std::string document = body_ + Line(signature_);
  // An empty ring, a key that did not sign, a key on another curve and text that is no key at all
  // share one verdict.
  for (const std::string& key : {std::string(), Sample("other.pub.pem"), Sample("p384.pub.pem"), body_})
    EXPECT_EQ(Check(document, key, 0).verdict, DocumentVerdict::kBadSignature);
}

// The limit is 19 digits, not the range of the type: 10000000000000000000 would fit into 64 bits
// but is refused. Any 19-digit number fits, so the value cannot overflow.
TEST(SigningTimeTest, DigitsOnly) {
  const struct {
    const char* text;
    bool ok;
    std::uint64_t seconds;
  } cases[] = {
      {"0", true, 0},
      {"1700000000", true, 1700000000},
      {"9999999999999999999", true, 9999999999999999999u},
      {"10000000000000000000", false, 0},
      {"", false, 0},
      {"-1", false, 0},
      {"+5", false, 0},
      {"17 ", false, 0},
      {"1.5", false, 0},
      {"0x10", false, 0},
  };
  for (const auto& c : cases) {
    // 42 is a marker: a refused text must leave the caller's value untouched.
    std::uint64_t seconds = 42;
    EXPECT_EQ(ParseSigningTime(c.text, seconds), c.ok) << c.text;
    EXPECT_EQ(seconds, c.ok ? c.seconds : 42u) << c.text;
  }
}

// The replay guard never goes down and never locks out for good: a record that
// is no good value lets in only what was signed within a day of the clock, and
// a time more than a day ahead of the clock is never acted on.
TEST(ReplayGuardTest, ReadsTheRecordAgainstTheClock) {
  // A fixed clock keeps the rows independent of the day the test runs.
  const std::uint64_t now = 1800000000;
  const std::uint64_t day = kClockSlackSeconds;
  const std::string good = std::to_string(now - 10 * day);
  const struct {
    const char* name;
    std::string recorded;
    std::uint64_t signedAt;
    DocumentVerdict verdict;
    // Whether the time must be stored after the check. An accepted document signed at exactly the
    // recorded time needs no new record.
    bool records;
  } cases[] = {
      {"no record, an old document", "", 1700000000, DocumentVerdict::kAccepted, true},
      {"no record, signed two days ahead", "", now + 2 * day, DocumentVerdict::kFromTheFuture, false},
      {"no record, signed within the day ahead", "", now + day, DocumentVerdict::kAccepted, true},
      {"a good record, the same time", good, now - 10 * day, DocumentVerdict::kAccepted, false},
      {"a good record, a newer document", good, now - day, DocumentVerdict::kAccepted, true},
      {"a good record, an older document", good, now - 11 * day, DocumentVerdict::kReplayed, false},
      {"a good record, signed two days ahead", good, now + 2 * day, DocumentVerdict::kFromTheFuture, false},
      {"not a number, an old document", "x", 1700000000, DocumentVerdict::kOutsideWindow, false},
      {"not a number, signed now", "x", now, DocumentVerdict::kAccepted, true},
      {"not a number, signed a day ago", "x", now - day, DocumentVerdict::kAccepted, true},
      {"not a number, signed two days ago", "x", now - 2 * day, DocumentVerdict::kOutsideWindow, false},
      {"20 digits, an old document", "12345678901234567890", 1700000000, DocumentVerdict::kOutsideWindow, false},
      {"20 digits, signed now", "12345678901234567890", now, DocumentVerdict::kAccepted, true},
      {"milliseconds recorded, signed now", "1797837405000", now, DocumentVerdict::kAccepted, true},
      {"milliseconds recorded, an old document", "1797837405000", now - 3 * day, DocumentVerdict::kOutsideWindow,
       false},
      {"a record of the day ahead, a newer document", std::to_string(now + day), now + day,
       DocumentVerdict::kAccepted, false},
      {"a record of the day ahead, an older document", std::to_string(now + day), now,
       DocumentVerdict::kReplayed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A record can be a number and still be no good: 1797837405000 lies far more than a day ahead
    // of 1800000000, so it is handled like "x". One exactly a day ahead is still good and keeps
    // its role as the replay limit.
    const ReplayGuard guard = ReadReplayGuard(c.recorded, now);
    const DocumentVerdict verdict = CheckSigningTime(c.signedAt, guard, now);
    EXPECT_EQ(verdict, c.verdict) << DocumentVerdictText(verdict);
    // The verdict is tested first because a refused time must not reach the record, whatever
    // RecordsSigningTime would say of it.
    EXPECT_EQ(verdict == DocumentVerdict::kAccepted && RecordsSigningTime(c.signedAt, guard), c.records);
  }
}

TEST(ArchiveHashTest, EqualAndPresent) {
  const std::string hex(64, 'a');
  EXPECT_TRUE(ArchiveHashMatches(hex, hex));
  EXPECT_FALSE(ArchiveHashMatches(hex, std::string(63, 'a') + "b"));
  // Equality is not enough: two absent hashes must not pass as a match.
  EXPECT_FALSE(ArchiveHashMatches("", ""));
  EXPECT_FALSE(ArchiveHashMatches(hex, ""));
  // The comparison is by exact characters, so upper-case hex does not match the same digits in
  // lower case.
  EXPECT_FALSE(ArchiveHashMatches(std::string(64, 'A'), hex));
}

}  // namespace
