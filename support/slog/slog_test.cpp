/*
 * Checks the logger against a handler that stores records in memory, and checks the text form of
 * levels. Derived recorders share one output vector with the recorder they came from, so a test
 * can log through a chain of loggers and read the result in one place. Attributes and the group
 * prefix are copied into each derived recorder, which leaves the parent unchanged.
 */
#include "support/slog/slog.h"

#include <gtest/gtest.h>

namespace slog_test {

namespace slog = support::slog;

// Keeps what it is given; attributes and groups of derived handlers show in its records.
class Recorder final : public slog::Handler, public std::enable_shared_from_this<Recorder> {
 public:
  Recorder(slog::Level min, std::shared_ptr<std::vector<slog::Record>> out, std::vector<slog::Attr> attrs = {},
           std::string prefix = "")
      : min_(min), out_(std::move(out)), attrs_(std::move(attrs)), prefix_(std::move(prefix)) {}
  bool Enabled(const support::Context&, slog::Level l) const override { return l >= min_; }
  support::Error Handle(const support::Context&, const slog::Record& r) override {
    slog::Record copy = r;
    // The prefix goes on the record's own keys; the stored attributes got theirs in WithAttrs, so
    // they are inserted afterwards to avoid a second prefix.
    for (auto& a : copy.Attrs) a.Key = prefix_ + a.Key;
    copy.Attrs.insert(copy.Attrs.begin(), attrs_.begin(), attrs_.end());
    out_->push_back(std::move(copy));
    return {};
  }
  slog::HandlerPtr WithAttrs(std::vector<slog::Attr> attrs) override {
    auto all = attrs_;
    // Keys are qualified by the groups open at this moment, so a group added later does not rename
    // them.
    for (auto& a : attrs) all.push_back({prefix_ + a.Key, a.Val});
    return std::make_shared<Recorder>(min_, out_, all, prefix_);
  }
  slog::HandlerPtr WithGroup(std::string_view name) override {
    return std::make_shared<Recorder>(min_, out_, attrs_, prefix_ + std::string(name) + ".");
  }

 private:
  slog::Level min_;
  std::shared_ptr<std::vector<slog::Record>> out_;
  std::vector<slog::Attr> attrs_;
  std::string prefix_;
};

TEST(Slog, LoggerHandsEnabledRecordsWithAttributesAndGroups) {
  auto out = std::make_shared<std::vector<slog::Record>>();
  slog::Logger log(std::make_shared<Recorder>(slog::Level::Info, out));
  log.Debug(support::Background(), "hidden");
  // "run" is bound before the group opens and stays bare, while "ms" is logged inside it and
  // becomes "req.ms". The Debug call above leaves no record, hence the single entry.
  log.With({{"run", std::int64_t{7}}}).WithGroup("req").Warn(support::Background(), "slow", {{"ms", 1.5}});
  ASSERT_EQ(out->size(), 1u);
  const slog::Record& r = (*out)[0];
  EXPECT_EQ(r.Message, "slow");
  EXPECT_EQ(r.Lvl, slog::Level::Warn);
  ASSERT_EQ(r.Attrs.size(), 2u);
  EXPECT_EQ(r.Attrs[0].Key, "run");
  EXPECT_EQ(std::get<std::int64_t>(r.Attrs[0].Val), 7);
  EXPECT_EQ(r.Attrs[1].Key, "req.ms");
  EXPECT_FALSE(log.Enabled(support::Background(), slog::Level::Debug));
}

TEST(Slog, LevelNames) {
  EXPECT_EQ(slog::LevelString(slog::Level::Info), "INFO");
  EXPECT_EQ(slog::LevelString(slog::Level::Error), "ERROR");
  EXPECT_EQ(slog::LevelString(static_cast<slog::Level>(2)), "INFO+2");
  EXPECT_EQ(slog::LevelString(static_cast<slog::Level>(-6)), "DEBUG-2");
}

}  // namespace slog_test
