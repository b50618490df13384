// What reads the application's state reads it only: through the const state every object a pointer in
// it leads to is const as well (the stages, their plug-ins, editors and inserts, the jobs and what they
// point to), so a view or a test cannot change the application behind its operations.
#include "app/AppState.h"
#include "engine/DeepConst.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace {

template <class T>
constexpr bool seenConst = std::is_const_v<std::remove_reference_t<T>>;

// The state as state() gives it.
using ReadOnly = const AppState&;

static_assert(seenConst<decltype(*std::declval<ReadOnly>().chains[0][0])>);
static_assert(seenConst<decltype(*std::declval<ReadOnly>().chains[0][0]->plugin)>);
static_assert(seenConst<decltype(*std::declval<ReadOnly>().chains[0][0]->editor)>);
static_assert(seenConst<decltype(*std::declval<ReadOnly>().chains[0][0]->insert)>);
static_assert(seenConst<decltype(*std::declval<ReadOnly>().chains[0][0]->insert->duplex)>);
static_assert(seenConst<decltype(*std::declval<ReadOnly>().measureJob)>);
static_assert(seenConst<decltype(*std::declval<ReadOnly>().measureJob->duplex)>);
static_assert(seenConst<decltype(*std::declval<ReadOnly>().measureJob->keptAlive[0])>);
static_assert(seenConst<decltype(*std::declval<ReadOnly>().measureJob->chains[0].stages()[0].processor)>);
static_assert(seenConst<decltype(*std::declval<ReadOnly>().scanJob)>);

struct Counter {
    int value = 0;
};

} // namespace

TEST(DeepConst, AConstPointerGivesAConstObjectAndSharesItReadOnly)
{
    tarnel::DeepConst<std::shared_ptr<Counter>> shared = std::make_shared<Counter>();
    shared->value = 3; // a writable pointer writes
    const auto& constant = shared;
    static_assert(std::is_same_v<decltype(constant.get()), const Counter*>);
    static_assert(std::is_same_v<decltype(constant.share()), std::shared_ptr<const Counter>>);
    const std::shared_ptr<const Counter> kept = constant.share();
    EXPECT_EQ(kept->value, 3);
    EXPECT_EQ(kept.use_count(), 2);
    shared.reset();
    EXPECT_FALSE(shared);
    EXPECT_TRUE(shared == nullptr);
    EXPECT_EQ(kept->value, 3); // the shared copy keeps the object

    Counter plain;
    tarnel::DeepConst<Counter*> raw = &plain;
    raw->value = 5;
    const auto& constRaw = raw;
    static_assert(std::is_same_v<decltype(*constRaw), const Counter&>);
    EXPECT_EQ(constRaw->value, 5);
    EXPECT_TRUE(constRaw == &plain);

    tarnel::DeepConst<std::unique_ptr<Counter>> owned = std::make_unique<Counter>();
    std::unique_ptr<Counter> handed = std::move(owned.pointer());
    EXPECT_FALSE(owned);
    EXPECT_EQ(handed->value, 0);
}
