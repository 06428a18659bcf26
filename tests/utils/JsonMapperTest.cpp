/*
 * Tests a reflection-based JSON mapper by writing small records to text, reading text back into
 * records, and checking the messages of calls that fail. The record types are plain structs made
 * known by registerTypes, which must run before the mapper meets them, so the fixture, typeOf and
 * the parameterised tests call it first. Helpers box a shared object, parse text into a tree, or
 * turn a raised error into a string that can be compared. Most expected texts rest on one rule: a
 * field equal to that of a freshly made instance, the prototype, is left out. The last part fills
 * one record with many kinds of field and sends it through text and back.
 */
#include "backends/desktop/DesktopFileHandle.hpp"
#include "utils/FolderListRecord.hpp"
#include "utils/Json.hpp"
#include "utils/JsonReader.hpp"
#include "utils/SerializationException.hpp"
#include "utils/Text.hpp"
#include "utils/reflect/ArrayReflection.hpp"
#include "utils/reflect/ContainerReflection.hpp"
#include "utils/reflect/ReflectionException.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

// The order of the constants matters. Tests name them by number, 1 for Dark and 2 for Mixed, and
// newInstance is expected to give Light because it comes first.
enum class Shade
{
    Light,
    Dark,
    Mixed
};

// Both coordinates default to 0, so a writer that uses prototypes leaves out a coordinate of 0.
// Expected texts such as {x:1} depend on it; another default here would change them.
struct Point
{
    int32_t x = 0;
    int32_t y = 0;
};

struct Base
{
    // The virtual destructor makes Base polymorphic, so a Derived can be held and destroyed
    // through a pointer to Base.
    virtual ~Base() = default;
    int32_t id = 0;
    std::u16string label = u"base";
};

// Declares a field of the same name as its base.
struct Derived : Base
{
    float weight = 1.5f;
    // A Derived object holds two labels, this one and Base's, which it hides. The mapper's field
    // list has room for one entry of that name, and the tests expect it to be this one.
    std::u16string label = u"derived";
};

// Registered as a class-wide field of Flagged, to show that such a field stays out of the field
// list. It belongs to no instance.
int32_t sharedCounter = 0;

// Each field but the first is registered with a different flag, so one look at the field list
// shows which flags exclude a field and which merely mark it.
struct Flagged
{
    int32_t kept = 1;
    int32_t skipped = 2;
    int32_t generated = 3;
    int32_t old = 4;
};

// The declared type of the field says nothing about its content, so the writer has to add the type
// to the value. Tests use this record wherever they need that extra type member.
struct Holder
{
    Boxed anything;
};

// The underscore in first_name is deliberate: a JSON member spelled with a blank must find this
// field. An empty text read into letter serves as a failure inside a field.
struct Person
{
    std::u16string first_name;
    char16_t letter = u'a';
};

// No constructor without parameters.
struct NoDefault
{
    // In C++ this struct can be made without arguments, as std::make_shared does in a test below.
    // What the mapper misses is a constructor() entry in registerTypes, and adding one would
    // defeat the tests that use this type.
    int32_t a = 0;
    std::u16string b;
};

struct Outer
{
    // Registered as a member class that is not static, a kind the mapper must refuse to create,
    // with a message of its own.
    struct Bound
    {
    };
};

class Hidden
{
public:
    // Uses new rather than std::make_shared, because the constructor is private and make_shared
    // could not reach it.
    static std::shared_ptr<Hidden> make() { return std::shared_ptr<Hidden>(new Hidden()); }
    int32_t secret = 7;

private:
    Hidden() = default;
};

// Adds nothing to its base. It exists so that a list can have a class other than the one its field
// declares.
struct NamedList : Array<std::u16string>
{
};

// The list is held by pointer so that a NamedList can be put where the plain array type is
// declared. A list held by value would be sliced to the declared type.
struct ListHolder
{
    std::shared_ptr<Array<std::u16string>> list;
};

// Holds one Point by value and one by pointer. Only the second can be null, and a test expects
// both to go through the same serializer.
struct Pair
{
    Point first;
    std::shared_ptr<Point> second;
};

// Writes itself as one text "x;y".
struct Compact : Json::Serializable
{
    int32_t x = 0;
    int32_t y = 0;
    // Writes a single member and leaves the surrounding braces and any type member to the mapper.
    // With x 3 and y 4, the object in a Holder becomes {class:zid.test.Compact,xy:3;4}.
    void write(Json& json) override { json.writeValue(u"xy", Boxed::ofText(toUtf16(x) + u";" + toUtf16(y))); }
    void read(Json& json, JsonValue* jsonData) override
    {
        const std::u16string text = json.readValue(u"xy", &Class::of<std::u16string>(), jsonData).textValue();
        // For the text 3;4 the cut is 1, so x comes from the part before it, 3, and y from the
        // part starting at 2, which is 4. The text must have a number on both sides of the
        // semicolon, since std::stoi throws when it finds none.
        const size_t cut = text.find(u';');
        x = std::stoi(toUtf8(text.substr(0, cut)));
        y = std::stoi(toUtf8(text.substr(cut + 1)));
    }
    static std::u16string toUtf16(int32_t v) { return fromUtf8(std::to_string(v)); }
};

// Makes a fixed array of exactly as many slots as there are values and fills it from slot 0
// upwards. For {1, 2} the length is 2, slot 0 holds 1 and slot 1 holds 2.
Boxed intArray(std::initializer_list<int32_t> values)
{
    const Boxed array =
        ArrayReflection::newInstance(&Class::of<int32_t>(), static_cast<int32_t>(values.size()));
    int32_t i = 0;
    for (int32_t v : values)
    {
        ArrayReflection::set(array, i++, Boxed::ofInt(v));
    }
    return array;
}

struct Defaults
{
    // NaN is not equal to itself under ==, so a mapper comparing that way would write this field
    // for an untouched record. The test below expects it to be left out.
    double level = std::numeric_limits<double>::quiet_NaN();
    float ratio = 0.0f;
    // A new array per instance, equal in content to every other instance's.
    Boxed numbers = intArray({1, 2});
};

// A new field needs an entry in four places: here, in registerTypes, in filledEverything with a
// value unlike its default, and in expectSame. The default of text is not empty, so that a test
// can tell a kept default from a cleared text.
struct Everything
{
    bool flag = false;
    int8_t tiny = 0;
    int16_t small = 0;
    int32_t count = 0;
    int64_t big = 0;
    char16_t letter = u'a';
    float ratio = 0.0f;
    double precise = 0.0;
    std::optional<int32_t> maybe;
    std::u16string text = u"t";
    std::optional<std::u16string> note;
    Shade shade = Shade::Light;
    Boxed anything;
    Point point;
    std::shared_ptr<Point> pointRef;
    Array<std::u16string> names;
    Queue<int32_t> queue;
    ObjectMap<std::u16string, int32_t> counts;
    OrderedMap<std::u16string, std::u16string> ordered;
    ObjectIntMap<std::u16string> scores;
    ObjectFloatMap<std::u16string> weights;
    ObjectSet<std::u16string> tags;
    IntMap<std::u16string> byId;
    LongMap<std::u16string> byLong;
    IntSet ids;
    ArrayMap<std::u16string, int32_t> pairs;
    std::vector<int32_t> list;
    std::map<std::u16string, double> table;
};

void registerTypes()
{
    // The static is initialised once per process, however many tests call this function, so no
    // type is registered twice. The value of done is of no interest; its initialisation is what
    // runs the registrations.
    static const bool done = []
    {
        // The names given here are the texts that appear in JSON and in messages, so Shade::Dark
        // is written as Dark and an unknown name such as Pale cannot be read.
        ClassBuilder<Shade>(u"zid.test.Shade")
            .constant(u"Light", Shade::Light)
            .constant(u"Dark", Shade::Dark)
            .constant(u"Mixed", Shade::Mixed);
        ClassBuilder<Point>(u"zid.test.Point").constructor().field(u"x", &Point::x).field(u"y", &Point::y);
        ClassBuilder<Base>(u"zid.test.Base")
            .constructor()
            .field(u"id", &Base::id)
            .field(u"label", &Base::label);
        ClassBuilder<Derived>(u"zid.test.Derived")
            .base<Base>()
            .constructor()
            .field(u"weight", &Derived::weight)
            .field(u"label", &Derived::label);
        // The transient, synthetic and class-wide entries are expected to be missing from the
        // mapper's field list. The deprecated one stays in it and is marked.
        ClassBuilder<Flagged>(u"zid.test.Flagged")
            .constructor()
            .field(u"kept", &Flagged::kept)
            .field(u"skipped", &Flagged::skipped, {.transient = true})
            .field(u"generated", &Flagged::generated, {.synthetic = true})
            .staticField(u"shared", &sharedCounter)
            .field(u"old", &Flagged::old, {.deprecated = true});
        ClassBuilder<Defaults>(u"zid.test.Defaults")
            .constructor()
            .field(u"level", &Defaults::level)
            .field(u"ratio", &Defaults::ratio)
            .field(u"numbers", &Defaults::numbers);
        ClassBuilder<Holder>(u"zid.test.Holder").constructor().field(u"anything", &Holder::anything);
        ClassBuilder<Person>(u"zid.test.Person")
            .constructor()
            .field(u"first_name", &Person::first_name)
            .field(u"letter", &Person::letter);
        // There is no constructor() call here on purpose. The missing entry produces the message
        // about the no-arg constructor, and it makes the writer work without a prototype.
        ClassBuilder<NoDefault>(u"zid.test.NoDefault").field(u"a", &NoDefault::a).field(u"b", &NoDefault::b);
        ClassBuilder<Outer>(u"zid.test.Outer").constructor();
        ClassBuilder<Outer::Bound>(u"zid.test.Outer$Bound").member(false);
        // Creation goes through Hidden::make, which can reach the private constructor. The
        // constructor and the field are both registered as not public, and newInstance must still
        // be able to make the object.
        ClassBuilder<Hidden>(u"zid.test.Hidden")
            .constructor(&Hidden::make, false)
            .field(u"secret", &Hidden::secret, {.isPublic = false});
        registerContainer<Array<std::u16string>>(u"zid.test.TextArray");
        // The base is declared as well, so the class of a NamedList is known to derive from the
        // text array. Its own name is what the refusal message prints as the actual type.
        registerDerivedContainer<NamedList, Array<std::u16string>>(u"zid.test.NamedList")
            .base<Array<std::u16string>>();
        ClassBuilder<ListHolder>(u"zid.test.ListHolder").constructor().field(u"list", &ListHolder::list);
        registerContainer<Array<std::shared_ptr<Point>>>(u"zid.test.PointArray");
        ClassBuilder<Pair>(u"zid.test.Pair")
            .constructor()
            .field(u"first", &Pair::first)
            .field(u"second", &Pair::second);
        // The coordinates are registered as fields too, yet the expected text holds only xy. A
        // type that implements Serializable is therefore written by its own methods and not field
        // by field.
        ClassBuilder<Compact>(u"zid.test.Compact")
            .implements<Json::Serializable>()
            .constructor()
            .field(u"x", &Compact::x)
            .field(u"y", &Compact::y);
        registerContainer<Queue<int32_t>>(u"zid.test.IntQueue");
        registerContainer<ObjectMap<std::u16string, int32_t>>(u"zid.test.CountMap");
        registerContainer<OrderedMap<std::u16string, std::u16string>>(u"zid.test.TextOrderedMap");
        registerContainer<IntMap<std::u16string>>(u"zid.test.TextIntMap");
        registerContainer<LongMap<std::u16string>>(u"zid.test.TextLongMap");
        registerContainer<ArrayMap<std::u16string, int32_t>>(u"zid.test.CountArrayMap");
        registerContainer<std::vector<int32_t>>(u"zid.test.IntVector");
        registerContainer<std::map<std::u16string, double>>(u"zid.test.DoubleTable");
        registerContainer<std::set<std::u16string>>(u"zid.test.TextSet");
        // The order of these calls is the order of the members in the written text. Expected
        // strings such as {ratio:-0.0,precise:NaN,point:{}} break if entries are moved.
        ClassBuilder<Everything>(u"zid.test.Everything")
            .constructor()
            .field(u"flag", &Everything::flag)
            .field(u"tiny", &Everything::tiny)
            .field(u"small", &Everything::small)
            .field(u"count", &Everything::count)
            .field(u"big", &Everything::big)
            .field(u"letter", &Everything::letter)
            .field(u"ratio", &Everything::ratio)
            .field(u"precise", &Everything::precise)
            .field(u"maybe", &Everything::maybe)
            .field(u"text", &Everything::text)
            .field(u"note", &Everything::note)
            .field(u"shade", &Everything::shade)
            .field(u"anything", &Everything::anything)
            .field(u"point", &Everything::point)
            .field(u"pointRef", &Everything::pointRef)
            .field(u"names", &Everything::names)
            .field(u"queue", &Everything::queue)
            .field(u"counts", &Everything::counts)
            .field(u"ordered", &Everything::ordered)
            .field(u"scores", &Everything::scores)
            .field(u"weights", &Everything::weights)
            .field(u"tags", &Everything::tags)
            .field(u"byId", &Everything::byId)
            .field(u"byLong", &Everything::byLong)
            .field(u"ids", &Everything::ids)
            .field(u"pairs", &Everything::pairs)
            .field(u"list", &Everything::list)
            .field(u"table", &Everything::table);
        testing::registerFolderLists();
        return true;
    }();
    (void)done;
}

// Registers before it asks for the class, so a caller need not care whether a fixture has already
// done so. Parameter tables rely on this through their type functions.
template <typename T> const Class* typeOf()
{
    registerTypes();
    return &Class::of<T>();
}

template <typename T> Boxed valueOf(std::shared_ptr<T> object)
{
    return Boxed::of(object);
}

// The message of the error `call` raises; fails the test when it raises none.
template <typename F> std::u16string failureOf(F&& call)
{
    try
    {
        call();
    }
    catch (const SerializationException& ex)
    {
        return ex.getMessage();
    }
    // The empty string returned next could match a test that expects an empty message. The failure
    // recorded here keeps such a test from passing when nothing was raised.
    ADD_FAILURE() << "no SerializationException";
    return u"";
}

// The message of the cause of the SerializationException `call` raises.
template <typename F> std::string causeOf(F&& call)
{
    try
    {
        call();
    }
    catch (const SerializationException& ex)
    {
        try
        {
            // An exception pointer cannot be looked into directly, so the cause is thrown again
            // and caught to read its text. A cause that does not derive from std::exception would
            // pass through and end the test.
            std::rethrow_exception(ex.cause());
        }
        catch (const std::exception& cause)
        {
            return cause.what();
        }
    }
    ADD_FAILURE() << "no SerializationException with a cause";
    return "";
}

// The caller owns the returned tree, while the mapper is handed a bare pointer from get(). Tests
// therefore keep the tree in a variable for as long as they read from it.
std::unique_ptr<JsonValue> parse(std::u16string_view text)
{
    JsonReader reader;
    return reader.parse(text);
}

// GoogleTest makes a new fixture object for each test, so every test starts with a fresh Json.
// Tags, serializers and settings made in one test do not reach the next, whereas registered types
// last for the whole process.
class JsonMapper : public ::testing::Test
{
protected:
    void SetUp() override { registerTypes(); }

    template <typename T> std::u16string write(std::shared_ptr<T> object)
    {
        return json.toJson(valueOf(object));
    }

    Json json;
};

// ---- set-up and type metadata ----

TEST_F(JsonMapper, listsBaseFieldsFirstAndKeepsTheBasePositionOfARedeclaredName)
{
    // Base contributes id and label, then Derived adds weight and its own label. The second label
    // replaces the first in place, which gives id, label, weight rather than id, weight, label.
    const Json::FieldList& fields = json.getFields(typeOf<Derived>());
    const Array<std::u16string>& names = fields.orderedKeys();
    ASSERT_EQ(names.size, 3);
    EXPECT_EQ(names.items[0], u"id");
    EXPECT_EQ(names.items[1], u"label");
    EXPECT_EQ(names.items[2], u"weight");
    EXPECT_EQ(fields.get(u"label")->field.getDeclaringClass(), typeOf<Derived>());
    // The list is cached: the same list comes back.
    EXPECT_EQ(&json.getFields(typeOf<Derived>()), &fields);
}

TEST_F(JsonMapper, leavesExcludedClassWideAndGeneratedFieldsOutOfTheList)
{
    const Json::FieldList& fields = json.getFields(typeOf<Flagged>());
    const Array<std::u16string>& names = fields.orderedKeys();
    ASSERT_EQ(names.size, 2);
    EXPECT_EQ(names.items[0], u"kept");
    EXPECT_EQ(names.items[1], u"old");
    EXPECT_TRUE(fields.get(u"old")->deprecated);
    EXPECT_FALSE(fields.get(u"kept")->deprecated);
}

TEST_F(JsonMapper, recordsElementTypesOfContainerFields)
{
    const Json::FieldList& fields = json.getFields(typeOf<Everything>());
    EXPECT_EQ(fields.get(u"names")->elementType, typeOf<std::u16string>());
    // A map field's element type is its value type.
    EXPECT_EQ(fields.get(u"counts")->elementType, &Class::objectForm(PrimitiveKind::Int));
    EXPECT_EQ(fields.get(u"table")->elementType, &Class::objectForm(PrimitiveKind::Double));
    EXPECT_EQ(fields.get(u"pairs")->elementType, &Class::objectForm(PrimitiveKind::Int));
    // A field that is no container, be it a number or a record, has no element type, and null says
    // so.
    EXPECT_EQ(fields.get(u"count")->elementType, nullptr);
    EXPECT_EQ(fields.get(u"point")->elementType, nullptr);
}

TEST_F(JsonMapper, sortFieldsHookOrdersTheCachedList)
{
    // The hook receives the names in registration order and changes the array in place. Here x, y
    // becomes y, x. Both coordinates are set to something other than 0, because a field left out
    // would hide the order.
    struct Reversing : Json
    {
        void sortFields(const Class*, Array<std::u16string>& fieldNames) override { fieldNames.reverse(); }
    } reversing;
    auto point = std::make_shared<Point>();
    point->x = 1;
    point->y = 2;
    EXPECT_EQ(reversing.toJson(valueOf(point)), u"{y:2,x:1}");
}

TEST_F(JsonMapper, newInstanceUsesANonPublicConstructorAndGivesTheFirstEnumConstant)
{
    const Boxed hidden = json.newInstance(typeOf<Hidden>());
    ASSERT_NE(hidden.as<Hidden>(), nullptr);
    EXPECT_EQ(hidden.as<Hidden>()->secret, 7);

    // An enumeration has no instance to construct, so the result is a boxed constant and not an
    // object.
    const Boxed shade = json.newInstance(typeOf<Shade>());
    EXPECT_EQ(shade.tag(), Boxed::Tag::Enum);
    EXPECT_EQ(shade.enumValue(), static_cast<int64_t>(Shade::Light));
}

// The type is given as a function, so the class is looked up, and the types registered, when the
// test runs and not when the table of cases is built.
struct CreationCase
{
    const char* name;
    const Class* (*type)();
    const char16_t* message;
};

// Does not derive from the JsonMapper fixture, so its tests have to register the types and make
// their own mapper.
class JsonMapperCreation : public ::testing::TestWithParam<CreationCase>
{
};

TEST_P(JsonMapperCreation, failsWithTheMessageOfTheKindOfType)
{
    registerTypes();
    Json json;
    const CreationCase& c = GetParam();
    // The same case goes through both ways in: creating the type directly, and reading an object
    // as that type. The object is empty so that no member can fail first and hide the message
    // about the type.
    EXPECT_EQ(failureOf([&] { json.newInstance(c.type()); }), c.message);
    // Reading a JSON object as that type fails the same way.
    const auto tree = parse(u"{}");
    EXPECT_EQ(failureOf([&] { json.readValue(c.type(), tree.get()); }), c.message);
}

// The case names become part of the test names through the last argument. GoogleTest accepts only
// letters, digits and underscores there, and the names must differ from one another.
INSTANTIATE_TEST_SUITE_P(
    Types, JsonMapperCreation,
    ::testing::Values(
        CreationCase{"missingConstructor", [] { return typeOf<NoDefault>(); },
                     u"Class cannot be created (missing no-arg constructor): zid.test.NoDefault"},
        CreationCase{"nonStaticMember", [] { return typeOf<Outer::Bound>(); },
                     u"Class cannot be created (non-static member class): zid.test.Outer$Bound"},
        CreationCase{"arrayType",
                     []
                     {
                         registerTypes();
                         return &Class::arrayOf(Class::of<int32_t>());
                     },
                     u"Encountered JSON object when expected array of type: int[]"}),
    [](const ::testing::TestParamInfo<CreationCase>& param) { return std::string(param.param.name); });

TEST_F(JsonMapper, writesATypeWithoutUsableConstructorWithAllFieldsAndTriesItsPrototypeOnce)
{
    struct Counting : Json
    {
        // Counts how often the mapper asks for an instance. The first write tries to make a
        // prototype and fails; the second must remember that and not ask again, so the count stays
        // at 1. Without a prototype there is nothing to compare with, and the default values of a
        // and b are written too.
        int32_t attempts = 0;
        Boxed newInstance(const Class* type) override
        {
            ++attempts;
            return Json::newInstance(type);
        }
    } counting;
    auto object = std::make_shared<NoDefault>();
    EXPECT_EQ(counting.toJson(valueOf(object)), u"{a:0,b:\"\"}");
    EXPECT_EQ(counting.toJson(valueOf(object)), u"{a:0,b:\"\"}");
    EXPECT_EQ(counting.attempts, 1);
}

TEST_F(JsonMapper, doesNotCacheAPrototypeThatFailedHalfWay)
{
    // The first prototype of a Point is an object of another type, so reading its first field
    // fails; the next write makes a proper prototype.
    struct Flaky : Json
    {
        bool first = true;
        Boxed newInstance(const Class* type) override
        {
            // The order of the two conditions matters: std::exchange clears the flag, so it may
            // only run for a Point. The first Point asked for is answered with a Base, which has
            // no x to read, and later ones are answered properly.
            if (type == &Class::of<Point>() && std::exchange(first, false))
            {
                return Json::newInstance(&Class::of<Base>());
            }
            return Json::newInstance(type);
        }
    } flaky;
    auto point = std::make_shared<Point>();
    point->y = 4;
    EXPECT_EQ(failureOf([&] { flaky.toJson(valueOf(point)); }), u"Error accessing field: x (zid.test.Point)");
    EXPECT_EQ(flaky.toJson(valueOf(point)), u"{y:4}");
}

TEST_F(JsonMapper, classTagsStandForTheirTypeBothWays)
{
    // Two tags for one type are both understood when reading. When writing, one has to be chosen,
    // and it is the one added last, point.
    json.addClassTag(u"pt", typeOf<Point>());
    json.addClassTag(u"point", typeOf<Point>());
    EXPECT_EQ(json.getClass(u"pt"), typeOf<Point>());
    EXPECT_EQ(json.getClass(u"point"), typeOf<Point>());
    EXPECT_EQ(json.getTag(typeOf<Point>()), u"point");
    EXPECT_EQ(json.getClass(u"nothing"), nullptr);
    EXPECT_EQ(json.getTag(typeOf<Base>()), std::nullopt);

    for (const char16_t* text : {u"{class:pt,x:1}", u"{class:point,x:1}"})
    {
        const auto tree = parse(text);
        // No type is requested, so the class member alone decides what is made. This is how a tag
        // is proved to work for reading.
        const Boxed read = json.readValue(nullptr, tree.get());
        ASSERT_NE(read.as<Point>(), nullptr) << toUtf8(text);
        EXPECT_EQ(read.as<Point>()->x, 1);
    }
    auto list = std::make_shared<Array<Boxed>>();
    auto point = std::make_shared<Point>();
    point->x = 2;
    list->add(valueOf(point));
    EXPECT_EQ(json.toJson(valueOf(list)), u"[{class:point,x:2}]");
}

TEST_F(JsonMapper, convertsKeysAndConstantsToText)
{
    EXPECT_EQ(json.convertToString(Boxed()), u"null");
    EXPECT_EQ(json.convertToString(Boxed::ofEnum(typeOf<Shade>(), 1)), u"Dark");
    EXPECT_EQ(json.convertToString(Boxed::ofInt(-12)), u"-12");
    // The cast comes before the shift because shifting a 32-bit int by 40 is undefined. The result
    // is 2 to the power of 40, beyond the range of int, and must come out in full digits.
    EXPECT_EQ(json.convertToString(Boxed::ofLong(int64_t{1} << 40)), u"1099511627776");
    EXPECT_EQ(json.convertToString(Boxed::ofText(u"key")), u"key");
    EXPECT_EQ(json.convertToString(Boxed::ofBoolean(true)), u"true");
}

// ---- writing ----

TEST_F(JsonMapper, writesNoneAsNullAndTheRootWithoutTypeMember)
{
    EXPECT_EQ(json.toJson(Boxed()), u"null");
    auto point = std::make_shared<Point>();
    point->x = 3;
    point->y = 4;
    EXPECT_EQ(write(point), u"{x:3,y:4}");
    // The mapper holds a writer only while a call is running. Failure tests below make the same
    // check to show that it is let go after an error too.
    EXPECT_EQ(json.getWriter(), nullptr);
}

TEST_F(JsonMapper, writesTheTypeMemberOfListElementsOnlyWithoutElementType)
{
    auto point = std::make_shared<Point>();
    point->x = 1;
    auto raw = std::make_shared<Array<Boxed>>();
    raw->add(valueOf(point));
    // The element type of this list is unknown, so the Point has to name its class. The typed list
    // below already tells it, and the same Point is written as {x:1}.
    EXPECT_EQ(json.toJson(valueOf(raw)), u"[{class:zid.test.Point,x:1}]");

    auto typed = std::make_shared<Array<std::shared_ptr<Point>>>();
    typed->add(point);
    EXPECT_EQ(json.toJson(valueOf(typed)), u"[{x:1}]");
}

TEST_F(JsonMapper, wrapsTextsAndNumbersInAListWithoutElementType)
{
    auto raw = std::make_shared<Array<Boxed>>();
    raw->add(Boxed::ofText(u"a"));
    raw->add(Boxed::ofInt(5));
    raw->add(Boxed::ofFloat(2.5f));
    // Without the wrapper the kinds would be lost: a bare 5 read with no known type comes back as
    // a float. The wrapper keeps the class beside the value, so an int stays an int.
    EXPECT_EQ(json.toJson(valueOf(raw)), u"[{class:zid.lang.String,value:a},{class:zid.lang.Integer,value:5},"
                                         u"{class:zid.lang.Float,value:2.5}]");

    auto texts = std::make_shared<Array<std::u16string>>();
    texts->add(u"a");
    texts->add(u"b c");
    EXPECT_EQ(json.toJson(valueOf(texts)), u"[a,b c]");
}

TEST_F(JsonMapper, writesValuesInAFieldOfTheRootObjectTypeWithTheirType)
{
    // Each value has two expected texts, the second for a mapper whose type member is switched
    // off. The int then keeps its value wrapper without the class, the constant shrinks to its
    // bare name, and the list looks the same both ways because an array has no place for a type
    // member.
    struct Case
    {
        Boxed value;
        const char16_t* expected;
        const char16_t* withoutTypeName;
    };
    auto texts = std::make_shared<Array<std::u16string>>();
    texts->add(u"a");
    const Case cases[] = {
        {Boxed::ofInt(5), u"{anything:{class:zid.lang.Integer,value:5}}", u"{anything:{value:5}}"},
        {Boxed::ofEnum(typeOf<Shade>(), 1), u"{anything:{class:zid.test.Shade,value:Dark}}",
         u"{anything:Dark}"},
        {valueOf(texts), u"{anything:[a]}", u"{anything:[a]}"},
    };
    for (const Case& c : cases)
    {
        auto holder = std::make_shared<Holder>();
        holder->anything = c.value;
        Json plain;
        plain.setTypeName(std::nullopt);
        EXPECT_EQ(write(holder), c.expected);
        EXPECT_EQ(plain.toJson(valueOf(holder)), c.withoutTypeName);
    }
}

TEST_F(JsonMapper, writesAnEnumerationConstantByItsDeclaredName)
{
    auto everything = std::make_shared<Everything>();
    everything->shade = Shade::Mixed;
    // A record held by value differs from the prototype's record (records compare by identity).
    EXPECT_EQ(write(everything), u"{shade:Mixed,point:{}}");
}

TEST_F(JsonMapper, refusesAnArrayOfADerivedTypeWhereAnotherArrayTypeIsKnown)
{
    auto holder = std::make_shared<ListHolder>();
    holder->list = std::make_shared<NamedList>();
    // A JSON array such as [x] cannot carry a type member, so a reader would get back the declared
    // type and lose the derived one. The mapper refuses instead, and its message names both types
    // and the field it was in.
    EXPECT_EQ(failureOf([&] { write(holder); }),
              u"Serialization of an Array other than the known type is not supported.\n"
              u"Known type: class zid.test.TextArray\n"
              u"Actual type: class zid.test.NamedList\n"
              u"Serialization trace:\n"
              u"list (zid.test.ListHolder)");
    // The mapper is ready for the next call.
    holder->list = std::make_shared<Array<std::u16string>>();
    holder->list->add(u"x");
    EXPECT_EQ(write(holder), u"{list:[x]}");
}

TEST_F(JsonMapper, writesMapsAndSetsAsObjects)
{
    auto set = std::make_shared<ObjectSet<std::u16string>>();
    set->add(u"a");
    EXPECT_EQ(json.toJson(valueOf(set)), u"{values:[a]}");

    auto byId = std::make_shared<IntMap<std::u16string>>();
    byId->put(7, u"x");
    byId->put(0, u"zero");
    // The key 0 is put in last but is expected first. The number keys become the member names of
    // the object.
    EXPECT_EQ(json.toJson(valueOf(byId)), u"{0:zero,7:x}");

    auto ordered = std::make_shared<OrderedMap<std::u16string, Boxed>>();
    ordered->put(u"b", Boxed::ofInt(1));
    ordered->put(u"a", Boxed::ofText(u"t"));
    // An OrderedMap where an ObjectMap is expected carries its type.
    auto holder = std::make_shared<Holder>();
    holder->anything = valueOf(ordered);
    EXPECT_EQ(write(holder), u"{anything:{class:zid.utils.OrderedMap,b:{class:zid.lang.Integer,value:1},"
                             u"a:{class:zid.lang.String,value:t}}}");
}

TEST_F(JsonMapper, leavesOutFieldsEqualToThePrototypeButNotMinusZero)
{
    auto everything = std::make_shared<Everything>();
    EXPECT_EQ(write(everything), u"{point:{}}");
    // -0.0 differs from the prototype's 0.0, is written with its sign and reads back so.
    everything->ratio = -0.0f;
    // The prototype holds 0.0 here, so NaN is a difference and has to be written.
    everything->precise = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(write(everything), u"{ratio:-0.0,precise:NaN,point:{}}");
    const auto negativeZero = json.fromJson<Everything>(write(everything));
    ASSERT_NE(negativeZero, nullptr);
    // The sign bit is checked because -0.0 and 0.0 are equal under ==, and an ordinary comparison
    // would pass even if the sign had been lost.
    EXPECT_TRUE(std::signbit(negativeZero->ratio));

    const auto read = json.fromJson<Everything>(u"{precise:NaN,count:3}");
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(std::isnan(read->precise));
    EXPECT_EQ(read->count, 3);
    // Absent members leave the new instance's values, which are the prototype's.
    EXPECT_EQ(read->text, u"t");
}

TEST_F(JsonMapper, comparesFloatsByBitsAndArraysDeeplyWithThePrototype)
{
    auto defaults = std::make_shared<Defaults>();
    // The array of this record and that of the prototype are two separate objects with equal
    // content. The result is {} only if the mapper compares them slot by slot.
    EXPECT_EQ(write(defaults), u"{}");
    defaults->ratio = -0.0f;
    // A NaN with its sign turned round still counts as equal to the prototype's NaN, so level is
    // missing from the expected text, while -0.0 counts as different from 0.0.
    defaults->level = -std::numeric_limits<double>::quiet_NaN();
    // Changes the array in place. This works because each instance has its own array; with a
    // shared one the prototype would change as well and no difference would be left to write. One
    // changed slot causes the whole array to be written.
    ArrayReflection::set(defaults->numbers, 1, Boxed::ofInt(3));
    EXPECT_EQ(write(defaults), u"{ratio:-0.0,numbers:[1,3]}");
}

TEST_F(JsonMapper, writesEveryFieldWithPrototypesOff)
{
    json.setUsePrototypes(false);
    auto pair = std::make_shared<Pair>();
    // Defaults and null are spelled out once prototypes are off, and this reaches into the nested
    // Point as well.
    EXPECT_EQ(write(pair), u"{first:{x:0,y:0},second:null}");
}

TEST_F(JsonMapper, writesFixedArraysSlotBySlot)
{
    const Boxed numbers = ArrayReflection::newInstance(&Class::of<int32_t>(), 2);
    ArrayReflection::set(numbers, 0, Boxed::ofInt(1));
    ArrayReflection::set(numbers, 1, Boxed::ofInt(-2));
    EXPECT_EQ(json.toJson(numbers), u"[1,-2]");

    const auto tree = parse(u"[4,5,6]");
    // The length of the new array comes from the number of JSON elements, here 3, since the
    // requested class int[] carries no length.
    const Boxed read = json.readValue(&Class::arrayOf(Class::of<int32_t>()), tree.get());
    ASSERT_EQ(ArrayReflection::getLength(read), 3);
    EXPECT_EQ(ArrayReflection::get(read, 2).intValue(), 6);
}

TEST_F(JsonMapper, serializersAndSerializableTypesTakeOverTheirForm)
{
    struct PointAsText : Json::Serializer
    {
        void write(Json& mapper, const Boxed& object, const Class*) override
        {
            const Point& p = *object.as<Point>();
            // Passing the text class as the known type keeps the value bare. Without it the mapper
            // could not take the type for granted and would have reason to add it.
            mapper.writeValue(Boxed::ofText(Compact::toUtf16(p.x) + u"/" + Compact::toUtf16(p.y)),
                              &Class::of<std::u16string>(), nullptr);
        }
        Boxed read(Json&, JsonValue* jsonData, const Class*) override
        {
            const std::u16string text = jsonData->asString().value_or(u"");
            auto p = std::make_shared<Point>();
            // For 0/9 the part before the slash gives x as 0 and the part after it gives y as 9. A
            // value with no text becomes an empty string here, on which std::stoi throws.
            p->x = std::stoi(toUtf8(text.substr(0, text.find(u'/'))));
            p->y = std::stoi(toUtf8(text.substr(text.find(u'/') + 1)));
            return valueOf(p);
        }
    };
    // The serializer is set for the class Point and so serves both fields of a Pair, the one by
    // value and the one by pointer. It replaces writing by fields altogether, which is why a
    // coordinate of 0 appears in 1/0.
    json.setSerializer(typeOf<Point>(), std::make_shared<PointAsText>());
    auto pair = std::make_shared<Pair>();
    pair->first.x = 1;
    pair->second = std::make_shared<Point>();
    pair->second->y = 9;
    const std::u16string text = write(pair);
    EXPECT_EQ(text, u"{first:1/0,second:0/9}");
    const auto read = json.fromJson<Pair>(text);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->first.x, 1);
    ASSERT_NE(read->second, nullptr);
    EXPECT_EQ(read->second->y, 9);

    auto compact = std::make_shared<Compact>();
    compact->x = 3;
    compact->y = 4;
    auto holder = std::make_shared<Holder>();
    holder->anything = valueOf(compact);
    const std::u16string wrapped = write(holder);
    EXPECT_EQ(wrapped, u"{anything:{class:zid.test.Compact,xy:3;4}}");
    const auto back = json.fromJson<Holder>(wrapped);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->anything.as<Compact>(), nullptr);
    EXPECT_EQ(back->anything.as<Compact>()->y, 4);
}

TEST_F(JsonMapper, passesWriterFailuresAsSerializationErrors)
{
    struct Failing : Writer
    {
        // Fails at the first piece of output. The mapper is expected to wrap this error in a
        // SerializationException and keep the original as its cause, which causeOf reads.
        void write(std::u16string_view) override { throw IoError("disk full"); }
        void close() override {}
    } failing;
    auto point = std::make_shared<Point>();
    point->x = 1;
    EXPECT_EQ(causeOf([&] { json.toJson(valueOf(point), typeOf<Point>(), nullptr, failing); }), "disk full");
    EXPECT_EQ(json.getWriter(), nullptr);
    EXPECT_EQ(write(point), u"{x:1}");
}

// ---- reading ----

TEST_F(JsonMapper, readsNumbersWithoutTypeAsFloatsAndObjectsAsTheTree)
{
    // With no type requested, an array becomes a list of boxed values and its numbers become
    // floats. An object without a type member, tried next, is handed back as the parsed tree
    // itself.
    const Boxed list = json.fromJson(nullptr, u"[1, 2]");
    auto* array = list.as<Array<Boxed>>();
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->size, 2);
    EXPECT_EQ(array->items[0], Boxed::ofFloat(1.0f));
    EXPECT_EQ(array->items[1], Boxed::ofFloat(2.0f));

    // The tree outlives the call that parsed it.
    const Boxed tree = json.fromJson(nullptr, u"{a:1,b:[x]}");
    auto* node = tree.as<JsonValue>();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->isObject());
    EXPECT_EQ(node->size, 2);
    EXPECT_EQ(node->get(u"b")->child->asString(), u"x");

    // Empty text is no error: it gives no value, even though a Point was asked for.
    EXPECT_TRUE(json.fromJson(typeOf<Point>(), u"").isNone());
}

struct ConversionCase
{
    const char* name;
    const char16_t* json;
    const Class* (*type)();
    Boxed expected;
};

class JsonMapperConversion : public ::testing::TestWithParam<ConversionCase>
{
};

// Gives the object form of a primitive kind, which is a different class from the primitive itself.
// Messages show the difference: boxed Int prints as zid.lang.Integer, typeOf<int32_t>() as int.
const Class* boxed(PrimitiveKind kind)
{
    return &Class::objectForm(kind);
}

TEST_P(JsonMapperConversion, convertsTheValueToTheRequestedKind)
{
    registerTypes();
    Json json;
    const ConversionCase& c = GetParam();
    const auto tree = parse(c.json);
    EXPECT_EQ(json.readValue(c.type(), tree.get()), c.expected);
}

// Some results are easy to get wrong. A number read as a character gives the first character of
// its text, so 65 becomes 6 and not A. A number read as text keeps its spelling, 2.50. The long is
// 2 to the power of 53 plus 1, which a double cannot hold, so it must be read from its digits.
// Numbers beyond an integer's range stop at the nearest limit. Blanks are allowed around a float
// but, as the next table shows, not around an int.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JsonMapperConversion,
    ::testing::Values(
        ConversionCase{"numberAsBoolean", u"5", [] { return boxed(PrimitiveKind::Boolean); },
                       Boxed::ofBoolean(false)},
        ConversionCase{"numberAsCharacter", u"65", [] { return boxed(PrimitiveKind::Char); },
                       Boxed::ofChar(u'6')},
        ConversionCase{"numberAsText", u"2.50", [] { return typeOf<std::u16string>(); },
                       Boxed::ofText(u"2.50")},
        ConversionCase{"numberAsLong", u"9007199254740993", [] { return typeOf<int64_t>(); },
                       Boxed::ofLong(9007199254740993)},
        ConversionCase{"numberAsShort", u"-7", [] { return boxed(PrimitiveKind::Short); },
                       Boxed::ofShort(-7)},
        ConversionCase{"textAsIntDigits", u"\"-42\"", [] { return boxed(PrimitiveKind::Int); },
                       Boxed::ofInt(-42)},
        ConversionCase{"textAsFloatWithBlanks", u"\" 2.5 \"", [] { return boxed(PrimitiveKind::Float); },
                       Boxed::ofFloat(2.5f)},
        ConversionCase{"textAsBooleanIgnoringCase", u"TRUE", [] { return boxed(PrimitiveKind::Boolean); },
                       Boxed::ofBoolean(true)},
        ConversionCase{"otherTextAsBoolean", u"yes", [] { return typeOf<bool>(); }, Boxed::ofBoolean(false)},
        ConversionCase{"booleanAsText", u"true", [] { return typeOf<std::u16string>(); },
                       Boxed::ofText(u"true")},
        ConversionCase{"textAsEnum", u"Dark", [] { return typeOf<Shade>(); },
                       Boxed::ofEnum(&Class::of<Shade>(), 1)},
        ConversionCase{"textAsCharSequence", u"abc", [] { return typeOf<CharSequence>(); },
                       Boxed::ofText(u"abc")},
        ConversionCase{"nullAsNone", u"null", [] { return boxed(PrimitiveKind::Int); }, Boxed()},
        ConversionCase{"saturatedInt", u"1e20", [] { return typeOf<int32_t>(); },
                       Boxed::ofInt(std::numeric_limits<int32_t>::max())},
        ConversionCase{"saturatedNegativeInt", u"-1e20", [] { return boxed(PrimitiveKind::Int); },
                       Boxed::ofInt(std::numeric_limits<int32_t>::min())},
        ConversionCase{"saturatedLong", u"1e30", [] { return boxed(PrimitiveKind::Long); },
                       Boxed::ofLong(std::numeric_limits<int64_t>::max())}),
    [](const ::testing::TestParamInfo<ConversionCase>& param) { return std::string(param.param.name); });

struct UnconvertibleCase
{
    const char* name;
    const char16_t* json;
    const Class* (*type)();
    const char16_t* message;
};

class JsonMapperUnconvertible : public ::testing::TestWithParam<UnconvertibleCase>
{
};

TEST_P(JsonMapperUnconvertible, failsWithTheConversionMessage)
{
    registerTypes();
    Json json;
    const UnconvertibleCase& c = GetParam();
    const auto tree = parse(c.json);
    EXPECT_EQ(failureOf([&] { json.readValue(c.type(), tree.get()); }), c.message);
}

// These cases mark the limits of the conversions above. Quoted text is not cut to fit, so 300
// fails as a byte, whose largest value is 127. Constants are found by name and not by number, so 1
// is no Shade. An object that names a collection class must have an items member. When the value
// is an object or array, the message prints the tree itself.
INSTANTIATE_TEST_SUITE_P(
    Values, JsonMapperUnconvertible,
    ::testing::Values(
        UnconvertibleCase{"lettersAsInt", u"abc", [] { return boxed(PrimitiveKind::Int); },
                          u"Unable to convert value to required type: abc (zid.lang.Integer)"},
        UnconvertibleCase{"trueAsInt", u"\"true\"", [] { return typeOf<int32_t>(); },
                          u"Unable to convert value to required type: true (int)"},
        UnconvertibleCase{"blanksAroundAnInt", u"\" 42\"", [] { return boxed(PrimitiveKind::Int); },
                          u"Unable to convert value to required type:  42 (zid.lang.Integer)"},
        UnconvertibleCase{"byteOutOfRange", u"\"300\"", [] { return boxed(PrimitiveKind::Byte); },
                          u"Unable to convert value to required type: 300 (zid.lang.Byte)"},
        UnconvertibleCase{"numberAsEnum", u"1", [] { return typeOf<Shade>(); },
                          u"Unable to convert value to required type: 1 (zid.test.Shade)"},
        UnconvertibleCase{"unknownConstant", u"Pale", [] { return typeOf<Shade>(); },
                          u"Unable to convert value to required type: Pale (zid.test.Shade)"},
        UnconvertibleCase{"arrayAsRecord", u"[1]", [] { return typeOf<Point>(); },
                          u"Unable to convert value to required type: [ 1 ] (zid.test.Point)"},
        UnconvertibleCase{"textInRootObjectType", u"abc", [] { return typeOf<Boxed>(); },
                          u"Unable to convert value to required type: abc (zid.lang.Object)"},
        UnconvertibleCase{
            "collectionWithoutItems", u"{class:zid.test.TextSet}", [] { return typeOf<Boxed>(); },
            u"Unable to convert object to collection: {\nclass: zid.test.TextSet\n} (zid.test.TextSet)"},
        // A type member may only narrow the requested type.
        UnconvertibleCase{
            "typeMemberNotAssignable", u"{class:zid.test.Base,id:1}", [] { return typeOf<Point>(); },
            u"Unable to convert value to required type: {\nclass: zid.test.Base\nid: 1\n} (zid.test.Point)"}),
    [](const ::testing::TestParamInfo<UnconvertibleCase>& param) { return std::string(param.param.name); });

TEST_F(JsonMapper, failsWithEmptyMessageForATypeMemberNamingNoType)
{
    const auto tree = parse(u"{class:zid.test.Missing}");
    // The message is empty because the reason lies in the cause, checked next. The same tree can
    // be read a second time after the failure.
    EXPECT_EQ(failureOf([&] { json.readValue(nullptr, tree.get()); }), u"");
    EXPECT_EQ(causeOf([&] { json.readValue(nullptr, tree.get()); }), "Class not found: zid.test.Missing");
}

TEST_F(JsonMapper, typeMemberChoosesADerivedTypeAndMatchesIgnoringCase)
{
    const auto derived = parse(u"{class:zid.test.Derived,id:3,weight:2}");
    // Base is requested and the class member names Derived. That is accepted because every Derived
    // is a Base, so the result holds the fields of both.
    const Boxed read = json.readValue(typeOf<Base>(), derived.get());
    ASSERT_NE(read.as<Derived>(), nullptr);
    EXPECT_EQ(read.as<Derived>()->weight, 2.0f);
    EXPECT_EQ(read.as<Base>()->id, 3);

    // The member selects the type, but as a member of the record it matches no field.
    const auto upper = parse(u"{CLASS:zid.test.Point,x:1}");
    EXPECT_EQ(failureOf([&] { json.readValue(nullptr, upper.get()); }),
              u"Field not found: CLASS (zid.test.Point)\nSerialization trace:\n{}.CLASS");
}

TEST_F(JsonMapper, readsFieldsByNameWithBlanksAsUnderscores)
{
    const auto person = json.fromJson<Person>(u"{\"first name\":Ann,letter:z}");
    ASSERT_NE(person, nullptr);
    EXPECT_EQ(person->first_name, u"Ann");
    EXPECT_EQ(person->letter, u'z');
}

TEST_F(JsonMapper, reportsFieldFailuresWithTheirTrace)
{
    struct Case
    {
        const char16_t* json;
        const char16_t* message;
    };
    // The trace has two parts. An unknown member adds its path inside the object being read,
    // starting at {}, and each enclosing field then adds a line with its name and class, innermost
    // first. A value that cannot be converted adds only the field lines, and a null for a
    // primitive field gives a message without any trace.
    const Case cases[] = {
        {u"{x:1,z:2}", u"Field not found: z (zid.test.Point)\nSerialization trace:\n{}.z"},
        {u"{x:null}", u"Error accessing field: x (zid.test.Point)"},
        {u"{first:{q:1}}",
         u"Field not found: q (zid.test.Point)\nSerialization trace:\n{}.first.q\nfirst (zid.test.Pair)"},
        {u"{second:{y:abc}}",
         u"Unable to convert value to required type: y: abc (int)\nSerialization trace:\n"
         u"y (zid.test.Point)\nsecond (zid.test.Pair)"},
    };
    for (const Case& c : cases)
    {
        const auto tree = parse(c.json);
        // The second character of the text picks the type: the cases that start with {x are read
        // as a Point, the rest as a Pair.
        const Class* type = c.json[1] == u'x' ? typeOf<Point>() : typeOf<Pair>();
        EXPECT_EQ(failureOf([&] { json.readValue(type, tree.get()); }), c.message) << toUtf8(c.json);
    }
}

TEST_F(JsonMapper, wrapsOtherFailuresOfAFieldWithBothTraceLines)
{
    const auto tree = parse(u"{letter:\"\"}");
    // An empty text has no character to give to letter. The expected message has no first line of
    // its own and starts straight with the trace: the path in the JSON, then the field and its
    // class.
    EXPECT_EQ(failureOf([&] { json.readValue(typeOf<Person>(), tree.get()); }),
              u"Serialization trace:\n{}.letter\nletter (zid.test.Person)");
}

TEST_F(JsonMapper, skipsUnknownMembersOnlyWhenAsked)
{
    struct Lenient : Json
    {
        bool ignoreUnknownField(const Class* type, std::u16string_view fieldName) override
        {
            // Ignores one name in one type only, so that any other unknown member would still
            // fail.
            return type == &Class::of<Point>() && fieldName == u"extra";
        }
    } lenient;
    const auto tree = parse(u"{class:zid.test.Point,x:5,extra:1}");
    // The class member causes no error here although Point has no such field, because the mapper
    // knows it as its type member. Switching the type name off below takes that away.
    EXPECT_EQ(lenient.readValue(typeOf<Point>(), tree.get()).as<Point>()->x, 5);
    EXPECT_EQ(failureOf([&] { json.readValue(typeOf<Point>(), tree.get()); }),
              u"Field not found: extra (zid.test.Point)\nSerialization trace:\n{}.extra");

    // Without a type member name, "class" is an ordinary member.
    Json plain;
    plain.setTypeName(std::nullopt);
    EXPECT_EQ(failureOf([&] { plain.readValue(typeOf<Point>(), tree.get()); }),
              u"Field not found: class (zid.test.Point)\nSerialization trace:\n{}.class");
}

TEST_F(JsonMapper, boundsTheNestingDepthOfWhatItReads)
{
    // Builds a holder whose value is a list nested as deeply as asked. A depth of 2 gives
    // {anything:[[]]}.
    const auto nested = [](int32_t depth)
    {
        std::u16string text = u"{anything:";
        text.append(static_cast<size_t>(depth), u'[');
        text.append(static_cast<size_t>(depth), u']');
        return text + u"}";
    };
    const auto shallow = json.fromJson<Holder>(nested(Json::MAX_READ_DEPTH - 2));
    ASSERT_NE(shallow, nullptr);
    EXPECT_NE(shallow->anything.as<Array<Boxed>>(), nullptr);
    // The expected trace names the field anything, which shows that the parser gets through the
    // whole text and that the mapper is the one to stop.
    const std::u16string message = failureOf([&] { json.fromJson<Holder>(nested(100000)); });
    // Only the first line is compared, since the trace lines follow it after a line break.
    EXPECT_EQ(message.substr(0, message.find(u'\n')), u"JSON nesting exceeds 200 levels.");
    EXPECT_NE(message.find(u"anything (zid.test.Holder)"), std::u16string::npos);
    // The mapper reads normally afterwards.
    EXPECT_NE(json.fromJson<Holder>(nested(3)), nullptr);
}

TEST_F(JsonMapper, refusesToWriteACyclicGraphAndWritesNormallyAfterwards)
{
    // A holder that holds itself: without a bound the writer recurses until the stack runs out.
    auto cyclic = std::make_shared<Holder>();
    cyclic->anything = valueOf(cyclic);
    const std::u16string message = failureOf([&] { write(cyclic); });
    cyclic->anything = Boxed(); // breaks the ownership cycle
    EXPECT_EQ(message.substr(0, message.find(u'\n')), u"Object nesting exceeds 200 levels.");
    EXPECT_NE(message.find(u"anything (zid.test.Holder)"), std::u16string::npos);
    EXPECT_EQ(json.getWriter(), nullptr);

    // A chain just inside the bound is written in full: each holder is one level.
    auto chain = std::make_shared<Holder>();
    // The chain starts as one holder and the loop adds MAX_WRITE_DEPTH - 1 more, so its length is
    // exactly the bound. Each holder writes one opening brace, even the innermost, whose value is
    // none, so counting braces counts levels. One more holder around it must fail.
    for (int32_t level = 1; level < Json::MAX_WRITE_DEPTH; ++level)
    {
        auto outer = std::make_shared<Holder>();
        outer->anything = valueOf(chain);
        chain = outer;
    }
    const std::u16string text = write(chain);
    EXPECT_EQ(std::count(text.begin(), text.end(), u'{'), Json::MAX_WRITE_DEPTH);
    auto tooDeep = std::make_shared<Holder>();
    tooDeep->anything = valueOf(chain);
    const std::u16string deeper = failureOf([&] { write(tooDeep); });
    EXPECT_EQ(deeper.substr(0, deeper.find(u'\n')), u"Object nesting exceeds 200 levels.");
}

TEST_F(JsonMapper, anOverriddenReadValueSeesEveryNestedValue)
{
    // Overriding one readValue hides the overloads of the same name in Json. The using-declaration
    // brings them back, and the call below needs the one with two arguments.
    struct Recording : Json
    {
        using Json::readValue;
        std::vector<std::u16string> seen;
        Boxed readValue(const Class* type, const Class* elementType, JsonValue* jsonData) override
        {
            // The path is noted before the call is passed on, so a parent stands in the list
            // before its children. The expected order is therefore the order of the text, going
            // down into first before coming to second.
            seen.push_back(jsonData == nullptr ? u"none" : jsonData->trace());
            return Json::readValue(type, elementType, jsonData);
        }
    } recording;
    const auto tree = parse(u"{first:{x:1},second:{y:2}}");
    const Boxed read = recording.readValue(typeOf<Pair>(), tree.get());
    ASSERT_NE(read.as<Pair>(), nullptr);
    EXPECT_EQ(read.as<Pair>()->second->y, 2);
    const std::vector<std::u16string> expected = {u"{}", u"{}.first", u"{}.first.x", u"{}.second",
                                                  u"{}.second.y"};
    EXPECT_EQ(recording.seen, expected);
}

TEST_F(JsonMapper, laterOccurrenceOfAMemberWins)
{
    // Members are applied in the order of the text, so x is set to 1 and then overwritten with 2.
    const auto point = json.fromJson<Point>(u"{x:1,x:2}");
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->x, 2);
}

TEST_F(JsonMapper, readsMembersByNameWithOrWithoutDefault)
{
    const auto tree = parse(u"{Count:3,gone:null}");
    const Class* integer = boxed(PrimitiveKind::Int);
    // The member is spelled Count in the text, so the lookup by name ignores case.
    EXPECT_EQ(json.readValue(u"count", integer, tree.get()), Boxed::ofInt(3));
    EXPECT_TRUE(json.readValue(u"absent", integer, tree.get()).isNone());
    EXPECT_EQ(json.readValue(u"absent", integer, Boxed::ofInt(9), tree.get()), Boxed::ofInt(9));
    // The default stands in for a missing member only. This member is there and holds null, so the
    // result is none and not 9.
    EXPECT_TRUE(json.readValue(u"gone", integer, Boxed::ofInt(9), tree.get()).isNone());
}

TEST_F(JsonMapper, engineMapsDoNotGainTheTypeMember)
{
    // The class member picks the kind of map and must not turn into an entry, hence a size of 2.
    // The wrapped value comes back as an int, the bare one as text, and b stays in front of a.
    const Boxed read = json.fromJson(&Class::of<Boxed>(),
                                     u"{class:zid.utils.OrderedMap,b:{class:zid.lang.Integer,value:1},a:x}");
    auto* map = read.as<OrderedMap<std::u16string, Boxed>>();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->size, 2);
    EXPECT_EQ(map->orderedKeys().items[0], u"b");
    EXPECT_EQ(map->get(u"b"), Boxed::ofInt(1));
    EXPECT_EQ(map->get(u"a"), Boxed::ofText(u"x"));
    EXPECT_FALSE(map->containsKey(u"class"));
}

TEST_F(JsonMapper, failsOnMapMembersThatDoNotFitTheKeysOrValues)
{
    struct Case
    {
        const char16_t* json;
        const Class* type;
    };
    // In order: null where an int value is needed, text that is no float, a key that is no number,
    // a key too large for 64 bits, and an array where an int is needed. The test asks only that
    // some standard exception is raised, whatever its kind or message.
    const Case cases[] = {
        {u"{a:null}", &Class::of<ObjectIntMap<std::u16string>>()},
        {u"{a:x}", &Class::of<ObjectFloatMap<std::u16string>>()},
        {u"{x1:a}", &Class::of<IntMap<Boxed>>()},
        {u"{99999999999999999999:a}", &Class::of<LongMap<Boxed>>()},
        {u"{a:[1]}", typeOf<ObjectMap<std::u16string, int32_t>>()},
    };
    for (const Case& c : cases)
    {
        const auto tree = parse(c.json);
        EXPECT_THROW(json.readValue(c.type, tree.get()), std::exception) << toUtf8(c.json);
    }
}

TEST_F(JsonMapper, copiesFieldsShallowlyAndReportsAMissingTarget)
{
    auto from = std::make_shared<Base>();
    from->id = 5;
    from->label = u"copied";
    auto to = std::make_shared<Derived>();
    // Fields are matched by name, so Base's label lands in the label that Derived declares itself,
    // the one to->label refers to.
    json.copyFields(valueOf(from), valueOf(to));
    EXPECT_EQ(to->id, 5);
    EXPECT_EQ(to->label, u"copied");

    auto back = std::make_shared<Base>();
    to->id = 8;
    // Copying follows the source's fields: id and label find a match in Base, then weight finds
    // none and the call fails.
    EXPECT_EQ(failureOf([&] { json.copyFields(valueOf(to), valueOf(back)); }),
              u"To object is missing field: weight");
    // Fields before the missing one stay copied.
    EXPECT_EQ(back->id, 8);

    auto sharedFrom = std::make_shared<Pair>();
    sharedFrom->second = std::make_shared<Point>();
    auto sharedTo = std::make_shared<Pair>();
    json.copyFields(valueOf(sharedFrom), valueOf(sharedTo));
    // Compares the pointers, not the points: after the copy both pairs share one Point, and a
    // change through one is seen through the other.
    EXPECT_EQ(sharedTo->second, sharedFrom->second);
}

TEST_F(JsonMapper, readsFilesAndNamesTheFileInFailures)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zid-json-mapper-test";
    // Does not mind if the directory is still there from an earlier run.
    std::filesystem::create_directories(dir);
    const std::filesystem::path good = dir / "point.json";
    // The stream is a temporary that ends with this statement, which writes out and closes the
    // file before it is read below.
    std::ofstream(good) << "{x:4,y:5}";
    const DesktopFileHandle goodFile(std::u16string_view(fromUtf8(good.string())), Files::FileType::Absolute);
    const Boxed read = json.fromJson(typeOf<Point>(), goodFile);
    ASSERT_NE(read.as<Point>(), nullptr);
    EXPECT_EQ(read.as<Point>()->y, 5);

    const std::u16string missing = fromUtf8((dir / "missing.json").string());
    const DesktopFileHandle missingFile(std::u16string_view(missing), Files::FileType::Absolute);
    EXPECT_EQ(failureOf([&] { json.fromJson(typeOf<Point>(), missingFile); }),
              u"Error reading file: " + missing);

    std::ofstream(dir / "bad.json") << "{x:1";
    const std::u16string bad = fromUtf8((dir / "bad.json").string());
    // The object in this file is never closed, so the parser fails. The message is the same as for
    // a missing file and names the path; the two differ only in what lies beneath it.
    EXPECT_EQ(failureOf(
                  [&] {
                      json.fromJson(typeOf<Point>(),
                                    DesktopFileHandle(std::u16string_view(bad), Files::FileType::Absolute));
                  }),
              u"Error reading file: " + bad);
    std::filesystem::remove_all(dir);
}

// ---- round trips ----

std::shared_ptr<Everything> filledEverything()
{
    // Every field gets a value unlike its default, since one equal to the prototype's would be
    // left out of the text and its conversion would go untested. Many values are also awkward to
    // write: 300 is too big for a byte, the brace and the quoted text need quoting, and the map
    // keys include 0 and a negative number.
    auto e = std::make_shared<Everything>();
    e->flag = true;
    e->tiny = -8;
    e->small = 300;
    e->count = -123456;
    e->big = int64_t{1} << 53;
    e->letter = u'{';
    e->ratio = 0.1f;
    e->precise = 1e-300;
    e->maybe = 17;
    e->text = u"a b, {c} \"quoted\"\nnext";
    // An empty note is not the same as no note, and the round trip has to keep them apart.
    e->note = u"";
    e->shade = Shade::Mixed;
    // This is text and must not come back as a boolean, though it looks like one. The same goes
    // below for the name -5 and the tag null.
    e->anything = Boxed::ofText(u"true");
    e->point.x = 2;
    e->pointRef = std::make_shared<Point>();
    e->pointRef->y = -1;
    e->names.add(u"-5");
    e->names.add(u"a//b");
    e->names.add(u"");
    e->queue.addLast(3);
    e->queue.addLast(1);
    e->counts.put(u"one", 1);
    e->counts.put(u"with space", 2);
    e->ordered.put(u"z", u"last?");
    e->ordered.put(u"a", u"first:");
    e->scores.put(u"s", -4);
    e->weights.put(u"w", 0.25f);
    e->tags.add(u"t1");
    e->tags.add(u"null");
    e->byId.put(0, u"zero");
    e->byId.put(-9, u"minus");
    e->byLong.put(int64_t{1} << 40, u"far");
    e->ids.add(0);
    e->ids.add(12);
    e->pairs.put(u"p", 5);
    e->list = {4, 5};
    e->table = {{u"pi", 3.14159}, {u"e", 2.71828}};
    return e;
}

void expectSame(const Everything& a, const Everything& b)
{
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.tiny, b.tiny);
    EXPECT_EQ(a.small, b.small);
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.big, b.big);
    EXPECT_EQ(a.letter, b.letter);
    EXPECT_EQ(a.ratio, b.ratio);
    EXPECT_EQ(a.precise, b.precise);
    EXPECT_EQ(a.maybe, b.maybe);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.note, b.note);
    EXPECT_EQ(a.shade, b.shade);
    EXPECT_EQ(a.anything, b.anything);
    EXPECT_EQ(a.point.x, b.point.x);
    // Must stay an ASSERT, because the next line follows the pointer. It leaves only this
    // function, so the calling test carries on with its own last check.
    ASSERT_NE(b.pointRef, nullptr);
    EXPECT_EQ(a.pointRef->y, b.pointRef->y);
    EXPECT_TRUE(a.names.equals(b.names));
    EXPECT_TRUE(a.queue.equals(b.queue));
    EXPECT_TRUE(a.counts.equals(b.counts));
    EXPECT_TRUE(a.ordered.equals(b.ordered));
    // The order of the keys is part of what an ordered map promises, so it is compared on its own.
    EXPECT_TRUE(a.ordered.orderedKeys().equals(b.ordered.orderedKeys()));
    EXPECT_TRUE(a.scores.equals(b.scores));
    EXPECT_TRUE(a.weights.equals(b.weights));
    EXPECT_TRUE(a.tags.equals(b.tags));
    EXPECT_TRUE(a.byId.equals(b.byId));
    EXPECT_TRUE(a.byLong.equals(b.byLong));
    EXPECT_TRUE(a.ids.equals(b.ids));
    EXPECT_TRUE(a.pairs.equals(b.pairs));
    EXPECT_EQ(a.list, b.list);
    EXPECT_EQ(a.table, b.table);
}

class JsonMapperRoundTrip : public ::testing::TestWithParam<JsonWriter::OutputType>
{
};

// The mapper writes minimal text; the tree printed in each output type reads back the same record.
TEST_P(JsonMapperRoundTrip, recordWithEveryFieldKindReadsBackEqual)
{
    registerTypes();
    Json json;
    const auto original = filledEverything();
    const std::u16string written = json.toJson(Boxed::of(original));
    const auto tree = parse(written);
    ASSERT_NE(tree, nullptr);
    const std::u16string printed = tree->prettyPrint(GetParam(), 0);
    const auto read = json.fromJson<Everything>(printed);
    ASSERT_NE(read, nullptr) << toUtf8(printed);
    expectSame(*original, *read);
    // Writing what was read gives the same text.
    EXPECT_EQ(json.toJson(Boxed::of(read)), written);
}

INSTANTIATE_TEST_SUITE_P(OutputTypes, JsonMapperRoundTrip,
                         ::testing::Values(JsonWriter::OutputType::json, JsonWriter::OutputType::javascript,
                                           JsonWriter::OutputType::minimal),
                         [](const ::testing::TestParamInfo<JsonWriter::OutputType>& param)
                         { return std::string(toString(param.param)); });

TEST_F(JsonMapper, valuesInARootObjectFieldReadBackWithTheirType)
{
    std::vector<Boxed> values = {
        Boxed::ofInt(5),        Boxed::ofLong(-6),      Boxed::ofDouble(0.5),
        Boxed::ofShort(7),      Boxed::ofByte(-8),      Boxed::ofChar(u'q'),
        Boxed::ofBoolean(true), Boxed::ofText(u"text"), Boxed::ofEnum(&Class::of<Shade>(), 2)};
    // The texts go in as b, a and are expected as a, b because std::set keeps its elements sorted.
    // The written form puts them under items, unlike ObjectSet, which uses values.
    auto set = std::make_shared<std::set<std::u16string>>();
    set->insert(u"b");
    set->insert(u"a");
    // Each value is of a different kind. The written class is what brings the kind back: a double
    // of 0.5, for one, would otherwise be read as a float.
    for (const Boxed& v : values)
    {
        auto holder = std::make_shared<Holder>();
        holder->anything = v;
        const std::u16string text = write(holder);
        const auto read = json.fromJson<Holder>(text);
        ASSERT_NE(read, nullptr) << toUtf8(text);
        EXPECT_EQ(read->anything, v) << toUtf8(text);
    }
    auto holder = std::make_shared<Holder>();
    holder->anything = valueOf(set);
    const std::u16string text = write(holder);
    EXPECT_EQ(text, u"{anything:{class:zid.test.TextSet,items:[a,b]}}");
    const auto read = json.fromJson<Holder>(text);
    ASSERT_NE(read->anything.as<std::set<std::u16string>>(), nullptr);
    // Compares the contents, since the set that was read is a new object.
    EXPECT_EQ(*read->anything.as<std::set<std::u16string>>(), *set);
}

TEST_F(JsonMapper, folderListsRoundTripAndWriteCorpusOnRequest)
{
    auto lists = std::make_shared<testing::FolderLists>();
    lists->favorites.add(u"/home/user/Documents");
    lists->favorites.add(u"C:/Users/user/My Games");
    lists->recent.add(u"/tmp");
    lists->lastDirectory = u"/home/user/Pictures, 2026";
    const std::u16string text = json.toJson(Boxed::of(lists));
    // The texts that start with a slash or contain a comma are expected in quotes. The path that
    // starts with C: goes without them, in spite of its colon, slashes and blank.
    EXPECT_EQ(text, u"{favorites:[\"/home/user/Documents\",C:/Users/user/My Games],recent:[\"/tmp\"],"
                    u"lastDirectory:\"/home/user/Pictures, 2026\"}");
    const auto read = json.fromJson<testing::FolderLists>(text);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->favorites.equals(lists->favorites));
    EXPECT_TRUE(read->recent.equals(lists->recent));
    EXPECT_EQ(read->lastDirectory, lists->lastDirectory);

    const auto empty = json.fromJson<testing::FolderLists>(u"{}");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->favorites.size, 0);
    EXPECT_EQ(empty->lastDirectory, std::nullopt);

    // ZID_WRITE_MAPPER_CORPUS=<dir> writes the fuzz target's seed inputs.
    if (const char* dir = std::getenv("ZID_WRITE_MAPPER_CORPUS"); dir != nullptr)
    {
        auto one = std::make_shared<testing::FolderLists>();
        one->recent.add(u"/only");
        // The seeds cover a full record, one with a single list, an empty object, and a
        // hand-written text with a wrapped element and a null, which the writer would not produce
        // for this type.
        const std::u16string seeds[] = {
            text, json.toJson(Boxed::of(one)), u"{}",
            u"{favorites:[a,{class:zid.lang.String,value:b}],lastDirectory:null}"};
        int32_t index = 0;
        for (const std::u16string& seed : seeds)
        {
            // Writes seed0.json to seed3.json. The directory has to exist already, because
            // std::ofstream does not create it and nothing here reports a file that could not be
            // opened.
            std::ofstream(std::filesystem::path(dir) / ("seed" + std::to_string(index++) + ".json"))
                << toUtf8(seed);
        }
    }
}

} // namespace
} // namespace zid
