
PlaceholderScreen {
    screenName: "PrintOnlyScreen"
}
