#include "Services/ContainerEngine/DockerEndpointError.h"
#include "Services/ContainerEngine/DockerEndpointResolver.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

namespace {

using Source = DockerEndpoint::Source;

std::string contextMeta(std::string_view name, std::string_view host) {
    return R"({"Name":")" + std::string(name) + R"(","Metadata":{},"Endpoints":{"docker":{"Host":")" +
           std::string(host) + R"(","SkipTLSVerify":false}}})";
}

class DockerEndpointResolverTest : public ::testing::Test {
protected:
    DockerEndpoint resolve(DockerEndpointResolver::Environment environment = {}) const {
        return DockerEndpointResolver(home.path(), std::move(environment)).resolve();
    }

    std::string unsupportedHost(DockerEndpointResolver::Environment environment = {}) const {
        try {
            resolve(std::move(environment));
        } catch (const DockerEndpointError& error) {
            return error.host();
        }
        ADD_FAILURE() << "resolution did not fail";
        return {};
    }

    void currentContext(std::string_view json) const { home.write(".docker/config.json", json); }

    test::TemporaryFolder home;
};

const DockerEndpoint conventional{"/var/run/docker.sock", Source::conventional()};

TEST_F(DockerEndpointResolverTest, DockerHostIsTrimmedAndWinsOverTheContext) {
    currentContext(R"({"currentContext":"lab"})");
    home.write(".docker/contexts/meta/a/meta.json", contextMeta("lab", "unix:///tmp/lab.sock"));

    EXPECT_EQ(resolve({{"DOCKER_HOST", "  unix:///tmp/engine.sock\n"}}),
              (DockerEndpoint{"/tmp/engine.sock", Source::environment()}));
}

TEST_F(DockerEndpointResolverTest, UnusableDockerHostFailsWithoutFallingBack) {
    // A usable context must not be consulted once DOCKER_HOST is set.
    currentContext(R"({"currentContext":"lab"})");
    home.write(".docker/contexts/meta/a/meta.json", contextMeta("lab", "unix:///tmp/lab.sock"));

    EXPECT_EQ(unsupportedHost({{"DOCKER_HOST", "tcp://127.0.0.1:2375"}}), "tcp://127.0.0.1:2375");
    EXPECT_EQ(unsupportedHost({{"DOCKER_HOST", "unix://"}}), "unix://");
    EXPECT_EQ(unsupportedHost({{"DOCKER_HOST", " UNIX:///tmp/x "}}), "UNIX:///tmp/x");
}

TEST_F(DockerEndpointResolverTest, BlankDockerHostCountsAsUnset) {
    EXPECT_EQ(resolve({{"DOCKER_HOST", "   "}}), conventional);
    EXPECT_EQ(resolve({{"DOCKER_HOST", ""}}), conventional);
    EXPECT_EQ(resolve(), conventional);
}

TEST_F(DockerEndpointResolverTest, CurrentContextsThatNameNothing) {
    home.write(".docker/contexts/meta/a/meta.json", contextMeta("default", "unix:///tmp/default.sock"));
    for (const char* config : {R"({"currentContext":"default"})", R"({"currentContext":""})", R"({"currentContext":7})",
                               R"({"auths":{}})", "[]", "not json", R"({"currentContext":"nobody"})"}) {
        currentContext(config);
        EXPECT_EQ(resolve(), conventional) << config;
    }
}

TEST_F(DockerEndpointResolverTest, DefaultIsMatchedCaseSensitively) {
    currentContext(R"({"currentContext":"Default"})");
    home.write(".docker/contexts/meta/x/meta.json", contextMeta("Default", "unix:///tmp/D.sock"));
    EXPECT_EQ(resolve(), (DockerEndpoint{"/tmp/D.sock", Source::context("Default")}));
}

TEST_F(DockerEndpointResolverTest, TwoContextsOfOneNameGiveThePathSortedFirst) {
    currentContext(R"({"currentContext":"lab"})");
    home.write(".docker/contexts/meta/f00/meta.json", contextMeta("lab", "unix:///tmp/second.sock"));
    home.write(".docker/contexts/meta/b47/meta.json", contextMeta("lab", "unix:///tmp/first.sock"));
    home.write(".docker/contexts/meta/a00/meta.json", contextMeta("other", "unix:///tmp/other.sock"));

    EXPECT_EQ(resolve(), (DockerEndpoint{"/tmp/first.sock", Source::context("lab")}));
}

TEST_F(DockerEndpointResolverTest, ContextHostIsTakenVerbatim) {
    currentContext(R"({"currentContext":"lab"})");
    home.write(".docker/contexts/meta/a/meta.json", contextMeta("lab", "unix:///Users/a/engine/docker.sock"));
    EXPECT_EQ(resolve().socketPath, "/Users/a/engine/docker.sock");
}

TEST_F(DockerEndpointResolverTest, TcpContextFails) {
    currentContext(R"({"currentContext":"remote"})");
    home.write(".docker/contexts/meta/a/meta.json", contextMeta("remote", "tcp://0.0.0.0:2376"));
    EXPECT_EQ(unsupportedHost(), "tcp://0.0.0.0:2376");
}

TEST_F(DockerEndpointResolverTest, UnusableMetaFilesAreSkipped) {
    currentContext(R"({"currentContext":"lab"})");
    home.write(".docker/contexts/meta/a/meta.json", R"({"Name":"lab"})");
    home.write(".docker/contexts/meta/b/meta.json", R"({"Name":"lab","Endpoints":{"docker":{"Host":5}}})");
    home.write(".docker/contexts/meta/c/meta.json", R"({"Name":"lab","Endpoints":{"docker":"unix:///x"}})");
    home.write(".docker/contexts/meta/d/meta.json", "{broken");
    home.write(".docker/contexts/meta/e", "a file, not a folder");
    EXPECT_EQ(resolve(), conventional);

    home.write(".docker/contexts/meta/z/meta.json", contextMeta("lab", "unix:///tmp/z.sock"));
    EXPECT_EQ(resolve(), (DockerEndpoint{"/tmp/z.sock", Source::context("lab")}));
}

TEST(DockerEndpointError, DescriptionNamesTheHost) {
    auto error = DockerEndpointError::unsupportedHost("tcp://h:1");
    EXPECT_EQ(error.description(), L("docker.error.unsupported_host", "tcp://h:1"));
    EXPECT_EQ(error, DockerEndpointError::unsupportedHost("tcp://h:1"));
    EXPECT_FALSE(error == DockerEndpointError::unsupportedHost("tcp://h:2"));
}

} // namespace
