// The disk map's screen under load: the treemap layout of 100,000 sizes, an
// offscreen paint of the whole page at 1280 by 800 with a focused folder of
// 193 children, and a poll that lands a new tree, over a synthetic tree that
// stands for 1,000,000 files the way a walk bounds them (at most 24 children
// and a rest node per folder below the focused one). Targets: layout under
// 50 ms, paint under 16 ms. The last line holds the medians.
#include "Interface/DiskMap/DiskMapModuleView.h"
#include "Store/DiskMap/DiskMapModel.h"
#include "Store/DiskMap/TreemapLayout.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreParts.h"
#include "Support/PathIdentity.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

using namespace deruzev;
using duruzivoza::DiskMapNode;
using Kind = duruzivoza::DiskMapNode::Kind;
using Clock = std::chrono::steady_clock;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Work>
std::vector<double> timed(int runs, Work work) {
    std::vector<double> milliseconds;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        work();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return milliseconds;
}

class KeptTrees final : public DiskMapModel::Survey {
public:
    std::map<std::string, duruzivoza::DiskMapTree> trees;
    std::optional<std::filesystem::path> walkingRoot() const override { return std::nullopt; }
    std::optional<duruzivoza::DiskMapTree> map(const std::filesystem::path& root) const override {
        auto found = trees.find(duruzivoza::PathIdentity::canonical(root));
        return found == trees.end() ? std::nullopt : std::optional(found->second);
    }
    bool start(duruzivoza::DiskMapWalk) override { return false; }
    void stop() override {}
    void stopAndWait() override {}
};

// A folder of 24 children and a rest node, `levels` deep; `files` counts the
// files it stands for.
DiskMapNode folder(const std::filesystem::path& url, int levels, std::mt19937_64& random, std::int64_t& files) {
    std::vector<DiskMapNode> children;
    std::int64_t bytes = 0;
    for (int i = 0; i < 24; ++i) {
        const auto child = url / ("entry-" + std::to_string(i));
        if (levels > 0 && i < 6) {
            children.push_back(folder(child, levels - 1, random, files));
        } else {
            const auto size = std::uniform_int_distribution<std::int64_t>(4096, 400'000'000)(random);
            children.emplace_back(child, child.filename().string(), size, Kind::file(), std::vector<DiskMapNode>{},
                                  std::vector<duruzivoza::DiskMapOmission>{}, true);
            ++files;
        }
        bytes += children.back().allocatedBytes();
    }
    const std::int64_t restItems = 98;
    files += restItems;
    children.emplace_back(std::nullopt, url.string(), 80'000'000, Kind::rest(restItems), std::vector<DiskMapNode>{},
                          std::vector<duruzivoza::DiskMapOmission>{}, true);
    bytes += children.back().allocatedBytes();
    std::sort(children.begin(), children.end(),
              [](const DiskMapNode& a, const DiskMapNode& b) { return a.allocatedBytes() > b.allocatedBytes(); });
    return DiskMapNode(url, url.filename().string(), bytes, Kind::directory(), std::move(children), {}, true);
}

duruzivoza::DiskMapTree tree(const std::filesystem::path& root, int second, std::int64_t& files) {
    std::mt19937_64 random(static_cast<std::uint64_t>(second));
    // The focused folder: 193 children, each a bounded folder two levels deep.
    std::vector<DiskMapNode> children;
    std::int64_t bytes = 0;
    files = 0;
    for (int i = 0; i < 193; ++i) {
        children.push_back(folder(root / "home" / ("folder-" + std::to_string(i)), 2, random, files));
        bytes += children.back().allocatedBytes();
    }
    std::sort(children.begin(), children.end(),
              [](const DiskMapNode& a, const DiskMapNode& b) { return a.allocatedBytes() > b.allocatedBytes(); });
    DiskMapNode focused(root / "home", "home", bytes, Kind::directory(), std::move(children), {}, true);
    duruzivoza::DiskMapTree made;
    made.root = DiskMapNode(root, root.filename().string(), bytes, Kind::directory(), {focused}, {}, true);
    made.rootURL = root;
    made.isComplete = true;
    made.filesCounted = files;
    made.measuredAt = std::chrono::system_clock::time_point(std::chrono::seconds(second));
    return made;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);

    // Layout of 100,000 sizes in the map's rectangle.
    std::mt19937_64 random(7);
    std::vector<std::int64_t> values(100'000);
    for (auto& value : values) {
        value = std::uniform_int_distribution<std::int64_t>(1, 1LL << 36)(random);
    }
    std::size_t slices = 0;
    const auto layout = timed(9, [&] { slices = TreemapLayout::slices(values, QRectF(0, 0, 1232, 520)).size(); });

    // The page over a synthetic tree, focused on the folder of 193 children.
    const std::filesystem::path root = "/bench/disk";
    auto survey = std::make_shared<KeptTrees>();
    std::int64_t files = 0;
    survey->trees[duruzivoza::PathIdentity::canonical(root)] = tree(root, 1, files);
    DiskMapModel::Parts parts;
    parts.survey = survey;
    parts.home = "/bench/home";
    parts.roots = std::vector<duruzivoza::DiskMapRoot>{{root, "disk", duruzivoza::DiskMapRoot::Kind::chosen}};
    parts.volumes = [] { return std::vector<duruzivoza::ListedVolume>{}; };
    DiskMapModel model(std::move(parts));
    model.read();
    model.enter(model.tree()->root.children()[0]);

    CleanerStore::Parts storeParts;
    storeParts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    storeParts.homeDirectory = "/bench/home";
    CleanerStore store(std::move(storeParts));
    CleanerStore::Module module;
    module.id = "disk-map";
    module.state = ModuleState::ready();
    store.scan().setModulesForTesting({module});

    DiskMapModuleView::Parts pageParts{.timers = Timers::live()};
    pageParts.model = &model;
    pageParts.store = &store;
    pageParts.layoutRunner = TreemapTiles::inlineRunner();
    DiskMapModuleView page(module, std::move(pageParts));
    page.resize(1280, 800);
    page.show();
    QCoreApplication::processEvents();
    QImage image(page.size() * page.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    const auto paint = timed(15, [&] {
        image.fill(Qt::transparent);
        page.render(&image);
    });

    // A poll that lands a new tree (the walk's next publication): the UI
    // thread's share, the layout included (made here at once).
    std::vector<duruzivoza::DiskMapTree> next;
    for (int second = 2; second < 11; ++second) {
        std::int64_t ignored = 0;
        next.push_back(tree(root, second, ignored));
    }
    std::size_t landed = 0;
    const auto poll = timed(static_cast<int>(next.size()), [&] {
        survey->trees[duruzivoza::PathIdentity::canonical(root)] = next[landed++];
        model.read();
    });

    std::printf("files represented %lld, slices laid %zu, tiles on the page %zu\n", static_cast<long long>(files),
                slices, page.tiles()->tiles().size());
    std::printf("layout of 100,000 sizes: median %.3f ms (target 50)\n", median(layout));
    std::printf("page paint at 1280x800: median %.3f ms (target 16)\n", median(paint));
    std::printf("poll landing a new tree: median %.3f ms\n", median(poll));
    std::printf("layout_100k_ms=%.3f page_paint_ms=%.3f poll_ms=%.3f\n", median(layout), median(paint), median(poll));
    return 0;
}
