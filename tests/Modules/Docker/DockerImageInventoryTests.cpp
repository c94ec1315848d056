// Image names taken apart, and images classified by use and origin.
#include "Modules/Docker/DockerImageInventory.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

namespace {

// The defaults describe an image that shares nothing and has no containers or labels, so a case
// spells out only what it tests. Mind the order of the three numbers: total bytes, shared bytes,
// container count.
DockerImageUsage imageUsage(std::string id, std::vector<std::string> tags, std::int64_t bytes = 1000,
                            std::int64_t shared = 0, std::int64_t containerCount = 0,
                            std::map<std::string, std::string> labels = {}) {
    return DockerImageUsage{std::move(id), std::move(tags), bytes, shared, containerCount, std::move(labels)};
}

// The name is stored with a leading slash, as the engine lists it. The expected results carry it
// without one, so the inventory has to strip it.
DockerContainerUsage imageContainer(std::string name, std::string imageID, std::string state) {
    DockerContainerUsage usage;
    usage.id = "id-" + name;
    usage.names = {"/" + name};
    usage.imageID = std::move(imageID);
    usage.state = std::move(state);
    return usage;
}

} // namespace

// The part before the first slash is a host only if it has a dot or a colon or is exactly
// localhost; without a slash there is no host, so web:1.25 is a repository and a tag. A colon with
// a slash after it starts no tag, which keeps team/app:x/y whole.
TEST(DockerReference, ParseTable) {
    struct Case {
        std::string text;
        std::optional<std::string> host;
        std::string repository;
        std::optional<std::string> tag;
    };
    const std::vector<Case> cases{
        {"web", std::nullopt, "web", std::nullopt},
        {"web:1.25", std::nullopt, "web", "1.25"},
        {"library/cache:7", std::nullopt, "library/cache", "7"},
        {"a.b/team/app:2.0", "a.b", "team/app", "2.0"},
        {"localhost:5000/app", "localhost:5000", "app", std::nullopt},
        {"localhost/tools/app:dev", "localhost", "tools/app", "dev"},
        {"mirror:5000/app:1", "mirror:5000", "app", "1"},
        {"team/app:x/y", std::nullopt, "team/app:x/y", std::nullopt},
        {"<none>:<none>", std::nullopt, "<none>", "<none>"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        auto reference = DockerReference::parse(testCase.text);
        EXPECT_EQ(reference.text, testCase.text);
        EXPECT_EQ(reference.registryHost, testCase.host);
        EXPECT_EQ(reference.repository, testCase.repository);
        EXPECT_EQ(reference.tag, testCase.tag);
        EXPECT_EQ(reference.namesARegistry(), testCase.host.has_value());
    }
}

TEST(DockerReference, DerivedMembers) {
    // The short name is the last component that is not empty, so the trailing slash in team/app/
    // still gives app.
    EXPECT_EQ(DockerReference::parse("a.b/team/app:2.0").shortName(), "app");
    EXPECT_EQ(DockerReference::parse("web").shortName(), "web");
    EXPECT_EQ(DockerReference::parse("library/cache").shortName(), "cache");
    EXPECT_EQ(DockerReference::parse("team/app/").shortName(), "app");
    EXPECT_EQ(DockerReference::parse("/").shortName(), "/") << "no non-empty component: the repository itself";
    // The host name must match localhost as a whole; a longer word that starts with it stays part
    // of the repository.
    EXPECT_FALSE(DockerReference::parse("localhostx/app").namesARegistry());
    EXPECT_EQ(DockerReference::parse("localhostx/app").repository, "localhostx/app");

    // The repository decides whether an image is untagged, not the tag: a missing tag on a named
    // repository does not count.
    EXPECT_TRUE(DockerReference::parse("<none>:<none>").isUntagged());
    EXPECT_TRUE(DockerReference::parse("<none>:latest").isUntagged()) << "repository <none>";
    EXPECT_FALSE(DockerReference::parse("web:<none>").isUntagged());

    // A digest reference is split at its last colon like any other name.
    auto digest = DockerReference::parse("app@sha256:0123abcd");
    EXPECT_EQ(digest.repository, "app@sha256");
    EXPECT_EQ(digest.tag, "0123abcd");
}

// Entries keep the order of the input, so the checks below go by index. The unique size is the
// total less the shared part, and never falls below zero.
TEST(DockerImageInventory, NamesAndSizes) {
    auto entries = DockerImageInventory::entries(
        {
            imageUsage("sha256:a", {"<none>:<none>"}, 500, 0),
            imageUsage("sha256:b", {"<none>:<none>", "web:1", "web:latest"}, 100, 300),
            imageUsage("sha256:c", {}, -5, 0),
            imageUsage("sha256:d", {"registry.example.com/team/db:16"}, 2000, 600),
        },
        {});
    ASSERT_EQ(entries.size(), 4u);

    // The placeholder name is dropped from the tags, yet the entry still has a reference to show,
    // built from that same placeholder.
    EXPECT_TRUE(entries[0].tags.empty());
    EXPECT_EQ(entries[0].reference.text, "<none>:<none>");
    EXPECT_TRUE(entries[0].reference.isUntagged());
    EXPECT_EQ(entries[0].reference.registryHost, std::nullopt);
    EXPECT_EQ(entries[0].origin, DockerImageOrigin::unstated());
    EXPECT_EQ(entries[0].uniqueBytes, 500);
    EXPECT_FALSE(entries[0].sharesLayers());

    EXPECT_EQ(entries[1].tags, (std::vector<std::string>{"web:1", "web:latest"}));
    // The first real tag gives the reference, although the placeholder came before it in the
    // input.
    EXPECT_EQ(entries[1].reference.text, "web:1");
    // 100 bytes in total less 300 shared would be -200, which is held at 0.
    EXPECT_EQ(entries[1].uniqueBytes, 0);
    EXPECT_TRUE(entries[1].sharesLayers());

    // An image with no tags gets the same untagged reference as one that carries only the
    // placeholder.
    EXPECT_TRUE(entries[2].reference.isUntagged());
    // The total stays as reported, even when negative; only the unique size is held at 0.
    EXPECT_EQ(entries[2].bytes, -5);
    EXPECT_EQ(entries[2].uniqueBytes, 0);

    EXPECT_EQ(entries[3].origin, DockerImageOrigin::fromRegistry("registry.example.com"));
    // 2000 bytes in total less 600 shared.
    EXPECT_EQ(entries[3].uniqueBytes, 1400);
    EXPECT_EQ(entries[3].id, "sha256:d");
}

TEST(DockerImageInventory, UseRules) {
    // The order matters: for sha256:a a stopped container comes first, yet the first running one
    // must be named. A restarting container counts as running, but the state is compared exactly,
    // so Running with a capital counts as stopped.
    const std::vector<DockerContainerUsage> containers{
        imageContainer("stopped-first", "sha256:a", "exited"),
        imageContainer("runner", "sha256:a", "running"),
        imageContainer("second-runner", "sha256:a", "restarting"),
        imageContainer("old", "sha256:b", "exited"),
        imageContainer("older", "sha256:b", "created"),
        imageContainer("nobody", "", "running"),
        imageContainer("capital", "sha256:f", "Running"),
    };
    struct Case {
        DockerImageUsage image;
        DockerImageUse expected;
    };
    // Image c has no container in the list but a count of 2, so it is held by a container without
    // a known name. The image with an empty id must not be matched to the container whose image id
    // is empty too.
    const std::vector<Case> cases{
        {imageUsage("sha256:a", {"a:1"}), DockerImageUse::runningContainer("runner")},
        {imageUsage("sha256:b", {"b:1"}, 1, 0, 2), DockerImageUse::heldByStoppedContainer("old")},
        {imageUsage("sha256:c", {"c:1"}, 1, 0, 2),
         DockerImageUse::heldByStoppedContainer(L("docker.container.unnamed"))},
        {imageUsage("sha256:d", {"d:1"}), DockerImageUse::unused()},
        {imageUsage("", {"e:1"}), DockerImageUse::unused()},
        {imageUsage("sha256:f", {"f:1"}), DockerImageUse::heldByStoppedContainer("capital")},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.image.id);
        EXPECT_EQ(DockerImageInventory::use(testCase.image, containers), testCase.expected);
    }
    // The row for image c would also pass if the lookup handed back its own key, so the text is
    // checked to differ from the key.
    EXPECT_NE(L("docker.container.unnamed"), "docker.container.unnamed");
    // Only a running container keeps an image from being pruned; one held by a stopped container
    // goes like an unused one.
    EXPECT_FALSE(DockerImageUse::runningContainer("x").isPruned());
    EXPECT_TRUE(DockerImageUse::heldByStoppedContainer("x").isPruned());
    EXPECT_TRUE(DockerImageUse::unused().isPruned());
}

// Both Compose labels together win over the registry in the name. With one label missing or empty,
// the host in the name decides, and without a host the origin is unstated.
TEST(DockerImageInventory, OriginRules) {
    const std::map<std::string, std::string> compose{{"com.docker.compose.project", "shop"},
                                                     {"com.docker.compose.service", "api"}};
    struct Case {
        DockerImageUsage image;
        DockerImageOrigin expected;
    };
    // Image 1 names ghcr.io but has both labels, so it was built here; image 2 has the same name
    // and only the project, so the registry counts. Image 4 shows that the labels work for an
    // untagged image too.
    const std::vector<Case> cases{
        {imageUsage("1", {"ghcr.io/team/api:1"}, 1, 0, 0, compose), DockerImageOrigin::builtHere("shop", "api")},
        {imageUsage("2", {"ghcr.io/team/api:1"}, 1, 0, 0, {{"com.docker.compose.project", "shop"}}),
         DockerImageOrigin::fromRegistry("ghcr.io")},
        {imageUsage("3", {"api:1"}, 1, 0, 0,
                    {{"com.docker.compose.project", ""}, {"com.docker.compose.service", "api"}}),
         DockerImageOrigin::unstated()},
        {imageUsage("4", {"<none>:<none>"}, 1, 0, 0, compose), DockerImageOrigin::builtHere("shop", "api")},
        {imageUsage("5", {"localhost:5000/app"}), DockerImageOrigin::fromRegistry("localhost:5000")},
        {imageUsage("6", {"team/app:2"}), DockerImageOrigin::unstated()},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.image.id);
        // Each image goes in alone and without containers, so its origin can come only from its
        // own labels and names.
        auto entries = DockerImageInventory::entries({testCase.image}, {});
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].origin, testCase.expected);
    }
}
