// The scoped singleton store: slots, lookups, replacement, erasure, the
// order objects die in, and what each call does without a context.

#include <foundation/usm/Detail.hpp>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

namespace usm = foundation::usm;

namespace {

using Ovm = usm::Detail<usm::scope::Ovm>;
using Workspace = usm::Detail<usm::scope::Workspace>;
using Process = usm::Detail<usm::scope::Process>;

// Records its destruction (by name) in a shared log.
struct Logged {
    // The log is shared with the test, so it can still be read after the object and its context
    // are gone.
    Logged(std::string name_, std::shared_ptr<std::vector<std::string>> log_)
        : name(std::move(name_)), log(std::move(log_)) {}
    ~Logged() { log->push_back(name); }
    std::string name;
    std::shared_ptr<std::vector<std::string>> log;
};

// Each N gives a distinct type and so a slot of its own, which keeps tests with different numbers
// apart.
template <int N>
struct Tag {
    int value = N;
};

// Takes the id from the machine scope. NoContextErrors uses that same id for workspace calls too,
// which is enough there because those calls stop at the absent context.
std::uint64_t idOf(const std::type_info& type) {
    return Ovm::getNextID(type);
}

// The holder gives an untyped pointer, so T must be the very type that was stored. A null holder,
// as returned by a failed find, gives null.
template <class T>
T* objectIn(usm::Holder* holder) {
    return holder ? static_cast<T*>(holder->get()) : nullptr;
}

TEST(UsmStore, SlotIdsArePerTypeAndStable) {
    // Despite its name, getNextID does not advance when asked again about a type it knows: the
    // later calls return a and b unchanged.
    const std::uint64_t a = Ovm::getNextID(typeid(Tag<1>));
    const std::uint64_t b = Ovm::getNextID(typeid(Tag<2>));
    EXPECT_NE(a, b);
    EXPECT_EQ(Ovm::getNextID(typeid(Tag<1>)), a);
    EXPECT_EQ(Ovm::getNextID(typeid(Tag<2>)), b);
}

TEST(UsmStore, FindInsertAndFindOrInsert) {
    auto context = usm::VmContext::create();
    usm::ScopedContext active(context);
    const std::uint64_t id = idOf(typeid(Tag<3>));

    EXPECT_EQ(Ovm::find(id, typeid(Tag<3>)), nullptr);

    auto* first = new Tag<3>{30};
    // The holder owns the object from here on; first is kept only to compare addresses.
    usm::Holder& stored = Ovm::findOrInsert(id, typeid(Tag<3>), usm::makeHolder(first));
    EXPECT_EQ(stored.get(), first);
    EXPECT_EQ(Ovm::find(id, typeid(Tag<3>)), &stored);

    // A second offer is refused and stays with the caller.
    usm::Holder offered = usm::makeHolder(new Tag<3>{31});
    // The address is noted before the offer. std::move is only a cast, so when the store declines,
    // the caller's holder still owns object 31 and the slot still holds 30.
    void* const refused = offered.get();
    EXPECT_EQ(&Ovm::findOrInsert(id, typeid(Tag<3>), std::move(offered)), &stored);
    EXPECT_EQ(offered.get(), refused);
    EXPECT_EQ(objectIn<Tag<3>>(Ovm::find(id, typeid(Tag<3>)))->value, 30);

    // getOrCreate finds the same object through the same slot.
    EXPECT_EQ((&usm::getOrCreate<Tag<3>, usm::scope::Ovm>()), first);
    // When the object is present, both must-exist lookups return the same holder as find. They
    // differ in failure: findOrThrow throws, findOrFail ends the process.
    EXPECT_EQ(&Ovm::findOrThrow(id, typeid(Tag<3>)), &stored);
    EXPECT_EQ(&Ovm::findOrFail(id, typeid(Tag<3>)), &stored);
}

TEST(UsmStore, InsertReplacesAndDestroysTheOldObject) {
    auto log = std::make_shared<std::vector<std::string>>();
    auto context = usm::VmContext::create();
    usm::ScopedContext active(context);
    const std::uint64_t id = idOf(typeid(Logged));

    Ovm::insert(id, typeid(Logged), usm::makeHolder(new Logged("old", log)));
    EXPECT_TRUE(log->empty());
    usm::Holder& stored = Ovm::insert(id, typeid(Logged), usm::makeHolder(new Logged("new", log)));
    // The replaced object is already destroyed when insert returns, and the new one is not in the
    // log.
    EXPECT_EQ(*log, std::vector<std::string>{"old"});
    EXPECT_EQ(objectIn<Logged>(&stored)->name, "new");
    EXPECT_EQ(Ovm::find(id, typeid(Logged)), &stored);
}

TEST(UsmStore, EraseDestroysTheObjectOnce) {
    auto log = std::make_shared<std::vector<std::string>>();
    auto context = usm::VmContext::create();
    usm::ScopedContext active(context);
    const std::uint64_t id = idOf(typeid(Logged));

    // Erasing an empty slot is no error; it returns false and destroys nothing.
    EXPECT_FALSE(Ovm::erase(id, typeid(Logged)));
    Ovm::insert(id, typeid(Logged), usm::makeHolder(new Logged("a", log)));
    EXPECT_TRUE(Ovm::erase(id, typeid(Logged)));
    EXPECT_EQ(*log, std::vector<std::string>{"a"});
    EXPECT_EQ(Ovm::find(id, typeid(Logged)), nullptr);
    // A second erase finds the slot empty, and the unchanged log shows that the destructor ran
    // only once.
    EXPECT_FALSE(Ovm::erase(id, typeid(Logged)));
    EXPECT_EQ(*log, std::vector<std::string>{"a"});
    // A context is active here, so the error is about the missing object. Without a context the
    // same call throws NoActiveContextTypeError.
    EXPECT_THROW(Ovm::findOrThrow(id, typeid(Logged)), usm::DoesNotExistTypeError);
}

// A holder handed out stays where it is while other slots come and go.
TEST(UsmStore, HoldersStayPutWhileOtherSlotsChange) {
    auto context = usm::VmContext::create();
    usm::ScopedContext active(context);
    // This reference is kept across the inserts and the erase below. A store that moved its
    // holders as it grew would leave it dangling.
    usm::Holder& kept =
        Ovm::findOrInsert(idOf(typeid(Tag<4>)), typeid(Tag<4>), usm::makeHolder(new Tag<4>{44}));
    Ovm::insert(idOf(typeid(Tag<5>)), typeid(Tag<5>), usm::makeHolder(new Tag<5>));
    Ovm::insert(idOf(typeid(Tag<6>)), typeid(Tag<6>), usm::makeHolder(new Tag<6>));
    Ovm::erase(idOf(typeid(Tag<5>)), typeid(Tag<5>));
    EXPECT_EQ(Ovm::find(idOf(typeid(Tag<4>)), typeid(Tag<4>)), &kept);
    EXPECT_EQ(objectIn<Tag<4>>(&kept)->value, 44);
}

// Objects die newest first, the workspace's before the machine's, on clear
// and on the context's destruction alike; clear renews the serial.
TEST(UsmStore, DestructionIsNewestFirstWorkspaceBeforeMachine) {
    auto log = std::make_shared<std::vector<std::string>>();
    // The local types share Logged's constructor and destructor but have their own type ids, so
    // the three objects occupy separate slots.
    struct A : Logged {
        using Logged::Logged;
    };
    struct B : Logged {
        using Logged::Logged;
    };
    struct W : Logged {
        using Logged::Logged;
    };
    // The objects are stored in the order a, w, b. The workspace goes first, giving w although b
    // is newer; the machine scope then gives b before a. Purely newest first across both scopes
    // would be b, w, a.
    auto fill = [&] {
        Ovm::insert(Ovm::getNextID(typeid(A)), typeid(A), usm::makeHolder(new A("a", log)));
        Workspace::insert(Workspace::getNextID(typeid(W)), typeid(W),
                          usm::makeHolder(new W("w", log)));
        Ovm::insert(Ovm::getNextID(typeid(B)), typeid(B), usm::makeHolder(new B("b", log)));
    };
    const std::vector<std::string> expected{"w", "b", "a"};

    auto context = usm::VmContext::create();
    {
        usm::ScopedContext active(context);
        fill();
        // Read before clear so that the renewal of the serial can be seen on the same context.
        const std::uint64_t before = context->serial();
        context->clear();
        EXPECT_EQ(*log, expected);
        EXPECT_NE(context->serial(), before);
        EXPECT_EQ(Ovm::find(Ovm::getNextID(typeid(A)), typeid(A)), nullptr);

        // Still usable after clear.
        log->clear();
        fill();
    }
    // Leaving the scope only makes the context inactive. The local pointer still owns it, so
    // nothing is destroyed until the reset below drops that last reference.
    EXPECT_TRUE(log->empty());
    context.reset();
    EXPECT_EQ(*log, expected);
}

// A destructor run by erase, insert or clear may use the store again (the
// store destroys outside its lock).
TEST(UsmStore, DestructorsMayUseTheStore) {
    struct Reentrant {
        explicit Reentrant(std::shared_ptr<bool> ran_) : ran(std::move(ran_)) {}
        // Makes one lookup and one change, so both kinds of call are tried from inside a
        // destructor. The flag is set last and is true only if both calls returned.
        ~Reentrant() {
            Ovm::find(Ovm::getNextID(typeid(Tag<7>)), typeid(Tag<7>));
            Ovm::insert(Ovm::getNextID(typeid(Tag<8>)), typeid(Tag<8>),
                        usm::makeHolder(new Tag<8>));
            *ran = true;
        }
        std::shared_ptr<bool> ran;
    };
    auto context = usm::VmContext::create();
    usm::ScopedContext active(context);
    const std::uint64_t id = Ovm::getNextID(typeid(Reentrant));
    // The rounds destroy the object by erase, by replacement and by clear. Round 1 leaves its
    // replacement stored, and the insert in round 2 destroys that one; it has a flag of its own,
    // so ran reports only on the object made in the current round.
    for (int how = 0; how < 3; ++how) {
        auto ran = std::make_shared<bool>(false);
        Ovm::insert(id, typeid(Reentrant), usm::makeHolder(new Reentrant(ran)));
        if (how == 0) {
            EXPECT_TRUE(Ovm::erase(id, typeid(Reentrant)));
        } else if (how == 1) {
            Ovm::insert(id, typeid(Reentrant),
                        usm::makeHolder(new Reentrant(std::make_shared<bool>())));
        } else {
            context->clear();
        }
        EXPECT_TRUE(*ran) << how;
    }
    // clear leaves the store empty, of what a destructor stored meanwhile too.
    EXPECT_EQ(Ovm::find(Ovm::getNextID(typeid(Tag<8>)), typeid(Tag<8>)), nullptr);
}

// Each thread has its own current context; ScopedContext restores the one
// before it.
TEST(UsmStore, ContextsArePerThreadAndScoped) {
    auto outer = usm::VmContext::create();
    auto inner = usm::VmContext::create();
    EXPECT_NE(outer->serial(), inner->serial());
    EXPECT_EQ(usm::currentContextPtr(), nullptr);
    {
        usm::ScopedContext a(outer);
        EXPECT_EQ(usm::currentContextPtr(), outer.get());
        {
            usm::ScopedContext b(inner);
            EXPECT_EQ(usm::currentContext(), inner);
        }
        EXPECT_EQ(usm::currentContextPtr(), outer.get());
        // setCurrentContext returns the context it displaces. Passing null leaves the thread
        // without one even inside a ScopedContext, and handing the returned pointer back restores
        // the state that a set up.
        std::shared_ptr<usm::VmContext> previous = usm::setCurrentContext(nullptr);
        EXPECT_EQ(previous, outer);
        EXPECT_FALSE(Ovm::isRequiredContextActive());
        usm::setCurrentContext(previous);
    }
    EXPECT_EQ(usm::currentContextPtr(), nullptr);
}

// Without a context: lookups find nothing, changes and must-exist lookups
// throw NoActiveContextTypeError, erase does nothing. The process scope is
// always active.
TEST(UsmStore, NoContextErrors) {
    // The checks below mean something only if no earlier test left a context active on this
    // thread.
    ASSERT_EQ(usm::currentContextPtr(), nullptr);
    // Ids can be obtained without a context; they belong to the type and not to a stored object.
    const std::uint64_t id = idOf(typeid(Tag<9>));
    for (bool workspace : {false, true}) {
        SCOPED_TRACE(workspace ? "workspace" : "machine");
        // The scopes are separate types with static functions, so the choice has to be made at
        // each call. Both variants return a holder pointer.
        auto find = [&] {
            return workspace ? Workspace::find(id, typeid(Tag<9>)) : Ovm::find(id, typeid(Tag<9>));
        };
        EXPECT_EQ(find(), nullptr);
        EXPECT_FALSE(workspace ? Workspace::isRequiredContextActive()
                               : Ovm::isRequiredContextActive());
        EXPECT_FALSE(workspace ? Workspace::erase(id, typeid(Tag<9>))
                               : Ovm::erase(id, typeid(Tag<9>)));
        // The raw address is kept to show that the throwing call did not take the object: offered
        // still owns it afterwards and frees it at the end of the round.
        auto* object = new Tag<9>;
        usm::Holder offered = usm::makeHolder(object);
        if (workspace) {
            EXPECT_THROW(Workspace::findOrInsert(id, typeid(Tag<9>), std::move(offered)),
                         usm::NoActiveContextTypeError);
        } else {
            EXPECT_THROW(Ovm::findOrInsert(id, typeid(Tag<9>), std::move(offered)),
                         usm::NoActiveContextTypeError);
        }
        EXPECT_EQ(offered.get(), object);  // nothing taken
        EXPECT_THROW(workspace ? Workspace::insert(id, typeid(Tag<9>), usm::makeHolder(new Tag<9>))
                               : Ovm::insert(id, typeid(Tag<9>), usm::makeHolder(new Tag<9>)),
                     usm::NoActiveContextTypeError);
        // The absent context is reported before the absent object, so this is not
        // DoesNotExistTypeError.
        EXPECT_THROW(workspace ? Workspace::findOrThrow(id, typeid(Tag<9>))
                               : Ovm::findOrThrow(id, typeid(Tag<9>)),
                     usm::NoActiveContextTypeError);
    }
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_THROW((usm::getOrCreate<Tag<9>, usm::scope::Ovm>()), usm::NoActiveContextTypeError);

    EXPECT_TRUE(Process::isRequiredContextActive());
    // Needs no context, and the second call returns the object the first one gave instead of
    // making another.
    Tag<9>& processWide = usm::getOrCreate<Tag<9>, usm::scope::Process>();
    EXPECT_EQ((&usm::getOrCreate<Tag<9>, usm::scope::Process>()), &processWide);
}

// googletest runs suites whose names end in DeathTest before the others. Each statement runs in a
// child process, so the context created there does not become current in this one.
TEST(UsmStoreDeathTest, MissingRequiredObjectEndsTheProcess) {
    EXPECT_DEATH(
        {
            auto context = usm::VmContext::create();
            usm::ScopedContext active(context);
            Ovm::findOrFail(idOf(typeid(Tag<10>)), typeid(Tag<10>));
        },
        "required singleton is not stored");
    // Without a context findOrFail ends with the same message as for an empty slot, whereas
    // findOrThrow has a separate error for each case.
    EXPECT_DEATH(Ovm::findOrFail(idOf(typeid(Tag<10>)), typeid(Tag<10>)),
                 "required singleton is not stored");
}

}  // namespace
