
PlaceholderScreen {
    screenName: "StartScreen"
}
