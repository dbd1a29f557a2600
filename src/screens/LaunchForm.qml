
PlaceholderScreen {
    screenName: "LaunchForm"
}
