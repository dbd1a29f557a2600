
PlaceholderScreen {
    screenName: "NoQrScreen"
}
