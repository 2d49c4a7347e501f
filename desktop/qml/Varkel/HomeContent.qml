import QtQuick

// The home screen's content: the page the state names, built when it is shown.
Item {
    id: content

    required property var shellState

    implicitHeight: page.implicitHeight

    Loader {
        id: page

        width: content.width
        sourceComponent: ({dashboard: dashboard, boards: boards, projects: projects, project: projectPage,
                           settings: settingsPage})[content.shellState.homePage.page] ?? dashboard
    }

    // The pages' components reach the content's own properties: this Qt's loader cannot load
    // components bound to their file, and its linter takes those reaches for unqualified ones.
    // qmllint disable
    Component {
        id: dashboard
        Dashboard { width: content.width; shellState: content.shellState }
    }
    Component {
        id: boards
        BoardsSection { width: content.width; shellState: content.shellState }
    }
    Component {
        id: projects
        ProjectsSection { width: content.width; shellState: content.shellState }
    }
    Component {
        id: projectPage
        ProjectPage { width: content.width; shellState: content.shellState }
    }
    Component {
        id: settingsPage
        SettingsSection { shellState: content.shellState }
    }
    // qmllint enable
}
