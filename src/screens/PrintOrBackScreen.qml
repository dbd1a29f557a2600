
PlaceholderScreen {
    screenName: "PrintOrBackScreen"
}
