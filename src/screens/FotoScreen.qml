
PlaceholderScreen {
    screenName: "FotoScreen"
}
