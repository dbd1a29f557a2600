
PlaceholderScreen {
    screenName: "QrOnlyScreen"
}
