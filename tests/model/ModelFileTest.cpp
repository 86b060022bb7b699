/*
 * Follows a model description from text to a built nam::DSP and pins the results: which inputs are
 * refused, with what error text, and which values come through. Most tests write a small Linear
 * model with linear_file, damage or extend one part, and compare what error_of returns with the
 * expected words. Versions, JSON fields, the parser registry and the loader are each tested
 * directly, and the loader again through real files in a ScratchDir. The warm-up default and the
 * parser registry outlive a single test, so tests that change the default put it back, and tests
 * that need the probe architecture register it first.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "model/linear.h"
#include "model/loader.h"
#include "model/model_file.h"
#include "model/registry.h"
#include "model/version.h"

namespace
{
using nlohmann::json;
using virn_test::ScratchDir;

// Held without the outer braces so that linear_file can put a version before it and more keys
// after it. The two weights fit a receptive field of 2 without bias, so the text loads as it
// stands.
const std::string kLinear =
    R"("architecture": "Linear", "config": {"receptive_field": 2, "bias": false}, "weights": [0.5, 0.25])";

// Extra text lands inside the root object just before its closing brace, so it has to bring its
// own leading comma, as in ", \"sample_rate\": 44100". Text meant to follow the root is appended
// to the result instead.
std::string linear_file(const std::string& version = "0.5.4", const std::string& extra = "")
{
    return "{\"version\": \"" + version + "\", " + kLinear + extra + "}";
}

// Turns the outcome of a call into text, so that success and failure can both be checked with one
// string comparison. The message is copied before the exception goes away, and the type is lost,
// which is why some tests repeat the call with EXPECT_THROW.
std::string error_of(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "(no error)";
}

TEST(NamFile, ValidationMessagesNameTheFile)
{
    ScratchDir dir;
    struct Case
    {
        const char* name;
        std::string contents;
        std::string expected; // with {} for the path
    };
    // Parse failures are given only up to the colon, since the JSON library's own text follows.
    // The "noarchweights" case lacks two keys and expects the complaint about the architecture,
    // which fixes the order of the key checks.
    const std::vector<Case> cases = {
        { "empty.nam", "", "Could not parse .nam file [{}]: " },
        { "blank.nam", "  \n\t ", "Could not parse .nam file [{}]: " },
        { "array.nam", "[1, 2, 3]", "Invalid .nam file [{}]: root JSON value must be an object." },
        { "noarch.nam", R"({"version": "0.5.4", "config": {}, "weights": []})",
          "Invalid .nam file [{}]: missing required key \"architecture\"." },
        { "noarchweights.nam", R"({"version": "0.5.4", "config": {}})",
          "Invalid .nam file [{}]: missing required key \"architecture\"." },
        { "noversion.nam", R"({"architecture": "Linear", "config": {}, "weights": []})",
          "Invalid .nam file [{}]: missing required key \"version\"." },
        { "noconfig.nam", R"({"version": "0.5.4", "architecture": "Linear", "weights": []})",
          "Invalid .nam file [{}]: missing required key \"config\"." },
        { "noweights.nam", R"({"version": "0.5.4", "architecture": "Linear", "config": {}})",
          "Invalid .nam file [{}]: missing required key \"weights\"." },
        { "comment.nam", "// a capture\n" + linear_file(), "Could not parse .nam file [{}]: " },
        { "block.nam", "{/* c */ \"version\": \"0.5.4\"}", "Could not parse .nam file [{}]: " },
    };
    for (const auto& c : cases)
    {
        const auto path = dir.file(c.name, c.contents);
        std::string expected = c.expected;
        // Each expected text must hold one {} placeholder: without it find gives npos and replace
        // throws std::out_of_range.
        expected.replace(expected.find("{}"), 2, path.string());
        const std::string got = error_of([&] { nam::read_nam_file_json(path); });
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the expected text and lets anything follow.
        EXPECT_EQ(got.rfind(expected, 0), 0u) << c.name << ": " << got;
        EXPECT_THROW(nam::read_nam_file_json(path), nam::NamFileValidationError);
        // A root the caller parsed itself takes the same checks, with the same words.
        if (json::accept(c.contents))
        {
            // Empty, blank and commented contents don't get this far, because json::parse would
            // throw its own error before load_model_root saw them.
            nam::ModelFileData data;
            EXPECT_EQ(error_of([&] { nam::load_model_root(json::parse(c.contents), path.string(), data, 0); }),
                      error_of([&] { nam::load_model_file(path, 0); }))
                << c.name;
        }
    }
    const auto missing = dir.path("missing.nam");
    EXPECT_EQ(error_of([&] { nam::load_model_file(missing, 0); }),
              "Could not validate .nam file [" + missing.string() + "]: file does not exist.");
    // A missing parent folder has to read the same as a missing file, not as a file that could not
    // be read.
    const auto in_missing_dir = dir.path("nowhere") / "x.nam";
    EXPECT_EQ(error_of([&] { nam::read_nam_file_json(in_missing_dir); }),
              "Could not validate .nam file [" + in_missing_dir.string() + "]: file does not exist.");
    // Root may read a file whatever its permission bits say, so the unreadable case can't be set
    // up for that user.
    if (::geteuid() != 0)
    {
        const auto locked = dir.file("locked.nam", linear_file());
        std::filesystem::permissions(locked, std::filesystem::perms::none);
        EXPECT_EQ(error_of([&] { nam::read_nam_file_json(locked); }),
                  "Could not validate .nam file [" + locked.string() + "]: file could not be read.");
    }
}

TEST(NamFile, TrailingTextIsNeverRead)
{
    ScratchDir dir;
    // One tail is a second well-formed object and the other is not JSON at all. Both must load, so
    // reading has to end with the root's closing brace.
    for (const std::string& tail : { std::string(" {\"second\": 1}"), std::string(" garbage ]]]") })
    {
        const auto path = dir.file("trailing.nam", linear_file() + tail);
        auto model = nam::load_model_file(path, 0);
        EXPECT_EQ(model->get_in_channels(), 1);
    }
}

TEST(ModelData, FieldsAndTypeErrors)
{
    const json base = json::parse(linear_file());
    {
        const auto data = nam::model_data_from_json(base);
        EXPECT_EQ(data.version, "0.5.4");
        EXPECT_EQ(data.architecture, "Linear");
        // Exact comparison holds because 0.5 and 0.25 have exact binary forms.
        EXPECT_EQ(data.weights, (std::vector<float> { 0.5f, 0.25f }));
        // -1.0 stands for a description without a sample_rate key. A key that is present but null
        // is an error, as the table below shows.
        EXPECT_EQ(data.expected_sample_rate, -1.0);
        EXPECT_TRUE(data.metadata.is_null());
    }
    struct Case
    {
        const char* key;
        json value;
        const char* error; // nullptr: accepted
    };
    // Each row replaces or adds one key on a fresh copy of the base. Booleans pass as weights but
    // not as a sample rate, and a single bad element is enough to refuse the whole weights array.
    const Case cases[] = {
        { "sample_rate", 48000, nullptr },
        { "sample_rate", 48000.0, nullptr },
        { "sample_rate", nullptr, "type must be number, but is null" },
        { "sample_rate", "48000", "type must be number, but is string" },
        { "sample_rate", true, "type must be number, but is boolean" },
        { "weights", { true, 0.5 }, nullptr },
        { "weights", { 0.5, "0.5" }, "type must be number, but is string" },
        { "weights", { 0.5, nullptr }, "type must be number, but is null" },
        { "weights", { { 0.5 } }, "type must be number, but is array" },
        { "weights", "0.5", "type must be array, but is string" },
        { "version", 5, "type must be string, but is number" },
        { "architecture", 1, "type must be string, but is number" },
        { "metadata", json::array({ 1 }), nullptr },
    };
    for (const auto& c : cases)
    {
        json j = base;
        j[c.key] = c.value;
        // The expected words are looked for inside the message, since the JSON library puts its
        // own prefix in front of them.
        const std::string got = error_of([&] { nam::model_data_from_json(j); });
        if (c.error == nullptr)
            EXPECT_EQ(got, "(no error)") << c.key << " " << c.value.dump();
        else
            EXPECT_NE(got.find(c.error), std::string::npos) << c.key << " " << c.value.dump() << ": " << got;
    }
    json sr = base;
    sr["sample_rate"] = 48000;
    EXPECT_EQ(nam::model_data_from_json(sr).expected_sample_rate, 48000.0);
    json bools = base;
    bools["weights"] = { true, false };
    EXPECT_EQ(nam::model_data_from_json(bools).weights, (std::vector<float> { 1.0f, 0.0f }));

    // The version is graded before anything looks at the types of the other keys.
    json unsupported = base;
    unsupported["version"] = "0.4.0";
    unsupported["weights"] = "bad";
    unsupported["architecture"] = 7;
    // Had the weights or the architecture been converted first, the text here would be a type
    // error instead.
    EXPECT_EQ(error_of([&] { nam::model_data_from_json(unsupported); }),
              "Model config is an unsupported version 0.4.0.");
}

TEST(ModelData, NestedObjectsMustBeComplete)
{
    json j = json::parse(linear_file());
    j.erase("weights");
    // Called without the file layer, model_data_from_json has to notice missing keys itself, and
    // its words differ from those of the file checks.
    EXPECT_EQ(error_of([&] { nam::model_data_from_json(j); }), "Corrupted model file is missing weights.");
    j = json::parse(linear_file());
    j.erase("architecture");
    EXPECT_NE(error_of([&] { nam::model_data_from_json(j); }).find("missing the key \"architecture\""),
              std::string::npos);
    // This root is a JSON string, so looking up a key in it fails inside the JSON library, and the
    // error reaches the caller unchanged.
    EXPECT_NE(error_of([&] {
                  nam::model_data_from_json(json("Linear"));
              }).find("cannot use operator[] with a string argument with string"),
              std::string::npos);
}

TEST(VersionPolicy, Grades)
{
    // Level 2 loads silently, 1 loads with a warning and 0 is refused. The rows put the upper edge
    // of full support at 0.7.0, with 0.7.1 already partial. The form is strict: three numeric
    // parts, with no prefix, suffix or spaces, though leading zeros are accepted, so "00.006.000"
    // grades like 0.6.0.
    const struct
    {
        const char* version;
        int level;
    } cases[] = {
        { "0.5.0", 2 },     { "0.6.3", 2 },      { "0.7.0", 2 }, { "0.7.1", 1 },  { "0.7.12", 1 }, { "0.4.9", 0 },
        { "0.8.0", 0 },     { "1.0.0", 0 },      { "0.6", 0 },   { "v0.6.0", 0 }, { " 0.6.0", 0 }, { "0.6.0 ", 0 },
        { "0.6.0-rc1", 0 }, { "00.006.000", 2 }, { "", 0 },      { "0.5.99", 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(nam::version_support_level(c.version), c.level) << c.version;
}

TEST(VersionPolicy, MessagesAndWarnings)
{
    EXPECT_EQ(error_of([] { nam::check_model_version("0.4.9"); }), "Model config is an unsupported version 0.4.9.");
    EXPECT_EQ(error_of([] { nam::check_model_version("0.6"); }), "Model config is an unsupported version 0.6.");
    // The minor version alone would be partly supported, but the patch number is larger than a
    // 32-bit int can hold, so the check throws a range error instead of giving a grade.
    EXPECT_EQ(error_of([] { nam::check_model_version("0.7.99999999999"); }),
              "Version string out of range: 0.7.99999999999");
    EXPECT_THROW(nam::check_model_version("0.7.99999999999"), std::out_of_range);

    // One capture spans both calls, so the single expected line also proves that 0.6.0 prints
    // nothing.
    testing::internal::CaptureStderr();
    nam::check_model_version("0.7.1");
    nam::check_model_version("0.6.0");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Model config is a partially-supported version 0.7.1. Continuing with partial support.\n");

    // parse_version is looser than the grading: it needs three parts but ignores a fourth, and
    // reads "7beta" as 7, while version_support_level gives 0 for "0.6.0-rc1".
    EXPECT_EQ(error_of([] { nam::parse_version("1.2"); }), "Invalid version string: 1.2");
    EXPECT_THROW(nam::parse_version("1.2"), std::invalid_argument);
    EXPECT_EQ(error_of([] { nam::parse_version("1.-2.3"); }), "Negative version component: 1.-2.3");
    const auto v = nam::parse_version("1.2.3.4");
    EXPECT_EQ(v.major, 1);
    EXPECT_EQ(v.minor, 2);
    EXPECT_EQ(v.patch, 3);
    EXPECT_EQ(nam::parse_version("7beta.1.2").major, 7);
}

TEST(VersionPolicy, PartialVersionWarnsOncePerCheckAndLoads)
{
    ScratchDir dir;
    const auto path = dir.file("partial.nam", linear_file("0.7.1"));
    testing::internal::CaptureStderr();
    auto model = nam::load_model_file(path, 0);
    // The capture ends before the ASSERT, which would otherwise leave the test with stderr still
    // redirected.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(model);
    // The line is expected twice because loading from a file checks the version twice. Removing or
    // adding a check on that path changes the count.
    const std::string line = "Model config is a partially-supported version 0.7.1. Continuing with partial support.\n";
    EXPECT_EQ(err, line + line);
}

// A probe architecture that records the warm-up default its model saw while being built.
bool probe_flag_at_construction = false;

class ProbeModel : public nam::DSP
{
public:
    // The flag has to be read during construction: create_model may set it to another value before
    // the caller gets the model, so a later look would not show what the build saw.
    ProbeModel() : nam::DSP(1, 1, -1.0) { probe_flag_at_construction = get_warm_up_on_reset(); }
};

class ProbeConfig : public nam::ModelConfig
{
public:
    // Weights and sample rate are ignored, so a probe description can have an empty config and no
    // weights.
    std::unique_ptr<nam::DSP> create(std::vector<float>, double) override { return std::make_unique<ProbeModel>(); }
};

// Registering a name twice is an error and the registry lasts for the whole process. The static
// initialiser runs on the first call only, so each test that needs the probe can call this, in
// whatever order the tests run.
void register_probe_once()
{
    static const bool done = [] {
        nam::register_config_parser("VirnTestProbe",
                                    [](const json&, double) { return std::make_unique<ProbeConfig>(); });
        return true;
    }();
    (void)done;
}

TEST(Registry, NamesAndRefusals)
{
    register_probe_once();
    for (const char* name : { "Linear", "ConvNet", "LSTM", "Sequential", "SlimmableContainer", "VirnTestProbe" })
        EXPECT_TRUE(nam::ConfigParserRegistry::instance().has(name)) << name;
    // Even the parser that belongs to the name is refused, since the check goes by the name alone.
    EXPECT_EQ(error_of([] { nam::register_config_parser("Linear", nam::linear::parse_linear_config); }),
              "Config parser already registered for: Linear");
    json j = json::parse(linear_file());
    // Lookup is exact, so a difference in case alone, as with "linear" below, finds no parser.
    j["architecture"] = "Wavenet";
    EXPECT_EQ(error_of([&] { nam::model_from_json(j, 0); }), "No config parser registered for architecture: Wavenet");
    j["architecture"] = "linear";
    EXPECT_EQ(error_of([&] { nam::model_from_json(j, 0); }), "No config parser registered for architecture: linear");
}

TEST(Loader, WarmUpFlags)
{
    register_probe_once();
    const json probe = virn_test::model_json("VirnTestProbe", json::object(), {});
    // The steps below assume a default of true, so a test that left it changed would show up here.
    ASSERT_TRUE(nam::warm_up_default);

    auto m = nam::model_from_json(probe, 0);
    EXPECT_TRUE(probe_flag_at_construction);

    // The override flag without kLoadFlagWarmUpDefault means off during the build, whatever the
    // default is.
    m = nam::create_model(nam::model_data_from_json(probe), nam::kLoadFlagOverrideWarmUpDefault);
    EXPECT_FALSE(probe_flag_at_construction) << "the capture engine's flags build with warm-up off";
    EXPECT_TRUE(m->get_warm_up_on_reset()) << "and hand the model back with the thread's default";
    EXPECT_TRUE(nam::warm_up_default);

    // The mirror case: the default is now off and the flags ask for on. The constructor must see
    // true, while the finished model and the default must both read false.
    nam::exchange_warm_up_default(false);
    m = nam::create_model(nam::model_data_from_json(probe),
                          nam::kLoadFlagOverrideWarmUpDefault | nam::kLoadFlagWarmUpDefault);
    EXPECT_TRUE(probe_flag_at_construction);
    EXPECT_FALSE(m->get_warm_up_on_reset());
    EXPECT_FALSE(nam::warm_up_default);
    // With no flags the build takes the default as it is, here still false.
    m = nam::model_from_json(probe, 0);
    EXPECT_FALSE(probe_flag_at_construction);
    nam::restore_warm_up_default(true);

    // A failed build restores the default too.
    json bad = probe;
    bad["architecture"] = "Nope";
    EXPECT_THROW(nam::create_model(nam::model_data_from_json(bad), nam::kLoadFlagOverrideWarmUpDefault),
                 std::runtime_error);
    EXPECT_TRUE(nam::warm_up_default);
}

TEST(Loader, MetadataNumbers)
{
    ScratchDir dir;
    struct Case
    {
        std::string metadata;
        bool loudness;
        double loudness_value;
        bool input;
        double input_value;
        const char* error;
    };
    // Metadata that is not an object is ignored, a null number counts as absent, and unknown keys
    // do no harm. A known number key with a value of another type makes the whole load fail.
    const std::vector<Case> cases = {
        { R"({"loudness": -18, "input_level_dbu": 12.5})", true, -18.0, true, 12.5, nullptr },
        { R"([1, 2])", false, 0, false, 0, nullptr },
        { R"("text")", false, 0, false, 0, nullptr },
        { R"({"loudness": null})", false, 0, false, 0, nullptr },
        { R"({"loudness": "-18"})", false, 0, false, 0, "type must be number, but is string" },
        { R"({"output_level_dbu": true})", false, 0, false, 0, "type must be number, but is boolean" },
        { R"({"name": "Amp", "gear_make": "x"})", false, 0, false, 0, nullptr },
    };
    for (const auto& c : cases)
    {
        const auto path = dir.file("meta.nam", linear_file("0.5.4", ", \"metadata\": " + c.metadata));
        // Both outcomes meet in this block: the ASSERT after the load catches a model that should
        // have been refused, and the one in the handler catches an unexpected refusal.
        try
        {
            auto model = nam::load_model_file(path, nam::kLoadFlagOverrideWarmUpDefault);
            ASSERT_EQ(c.error, nullptr) << c.metadata;
            EXPECT_EQ(model->has_loudness(), c.loudness) << c.metadata;
            if (c.loudness)
            {
                EXPECT_EQ(model->get_loudness(), c.loudness_value);
            }
            else
            {
                // Asking for a value the file didn't give throws, so callers have to check
                // has_loudness first.
                EXPECT_EQ(error_of([&] { model->get_loudness(); }),
                          "Asked for loudness of a model that doesn't know how loud it is!");
            }
            EXPECT_EQ(model->has_input_level(), c.input);
            if (c.input)
            {
                EXPECT_EQ(model->get_input_level(), c.input_value);
            }
            // None of the rows that load carries output_level_dbu.
            EXPECT_FALSE(model->has_output_level());
        }
        catch (const std::exception& e)
        {
            ASSERT_NE(c.error, nullptr) << c.metadata << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

TEST(Loader, ExtensionChoosesTheRoad)
{
    ScratchDir dir;
    // A .nam text under a .wav name goes the WAV road and is refused there, and the other way round.
    EXPECT_NE(error_of([&] {
                  nam::load_model_file(dir.file("capture.nam.wav", linear_file()), 0);
              }).find("Could not load WAV impulse response ["),
              std::string::npos);
    // The extension is matched without regard to case.
    EXPECT_NE(error_of([&] {
                  nam::load_model_file(dir.file("amp.WAV", linear_file()), 0);
              }).find("Could not load WAV impulse response ["),
              std::string::npos);
    // Only the last extension counts, so this one is read as a model.
    EXPECT_EQ(error_of([&] { nam::load_model_file(dir.file("capture.wav.nam", linear_file()), 0); }), "(no error)");
    // To std::filesystem a name that is just a leading dot and letters has no extension, so ".wav"
    // is read as a model, like "noext".
    EXPECT_EQ(error_of([&] { nam::load_model_file(dir.file(".wav", linear_file()), 0); }), "(no error)");
    EXPECT_EQ(error_of([&] { nam::load_model_file(dir.file("noext", linear_file()), 0); }), "(no error)");

    // This overload also hands back the parsed description, and the sample rate has to agree
    // between it and the model.
    nam::ModelFileData data;
    auto model = nam::load_model_file(dir.file("kept.nam", linear_file("0.6.0", ", \"sample_rate\": 44100")), data, 0);
    EXPECT_EQ(data.version, "0.6.0");
    EXPECT_EQ(data.expected_sample_rate, 44100.0);
    EXPECT_EQ(model->get_expected_sample_rate(), 44100.0);
}

TEST(Loader, NestingDepthIsLimited)
{
    json leaf = json::parse(linear_file());
    json model = leaf;
    // Each pass wraps the model so far in one more Sequential, giving kMaxModelNestingDepth + 4
    // wrappers around the leaf. json::array keeps the single entry a list.
    for (int i = 0; i < nam::kMaxModelNestingDepth + 4; ++i)
        model = virn_test::model_json("Sequential", { { "models", json::array({ model }) } }, {});
    EXPECT_NE(error_of([&] { nam::model_from_json(model, 0); }).find("Model nesting is too deep"), std::string::npos);

    json shallow = leaf;
    // One wrapper fewer than the limit, plus the leaf, makes exactly kMaxModelNestingDepth levels,
    // which must still load.
    for (int i = 0; i < nam::kMaxModelNestingDepth - 1; ++i)
        shallow = virn_test::model_json("Sequential", { { "models", json::array({ shallow }) } }, {});
    EXPECT_EQ(error_of([&] { nam::model_from_json(shallow, 0); }), "(no error)");
}
} // namespace
